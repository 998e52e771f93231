#pragma once

#include "utils/NUdpClient.h"

// The broadcasting client of a DCS transport: the device role's discovery request.
class NDcsUdpClient : public NUtils::NUdpClient {
public:
    using NUdpClient::NUdpClient;
    ~NDcsUdpClient() override = default;
};
