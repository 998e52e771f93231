#pragma once

#include "dcs/NDcsConnection.h"

// The connection over local job files; the connect step gives it its file transport.
class NDcsConnectionToLocalFile : public NDcsConnection {
public:
    explicit NDcsConnectionToLocalFile(const NDcsEnvironment& environment, NDcsOptions* options = nullptr,
                                       std::string name = "DcsLocalFile")
        : NDcsConnection(environment, options, DCS_CONNECTION_TO_LOCAL_FILE, std::move(name)) {}
    ~NDcsConnectionToLocalFile() override = default;
};
