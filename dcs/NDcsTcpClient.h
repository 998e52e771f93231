#pragma once

#include "utils/NTcpClient.h"

// The TCP client of a DCS transport.
class NDcsTcpClient : public NUtils::NTcpClient {
public:
    using NTcpClient::NTcpClient;
    ~NDcsTcpClient() override;
};
