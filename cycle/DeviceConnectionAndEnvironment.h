#pragma once

#include "dcs/NDcsConnectionToDevice.h"
#include "dcs/NDcsEnvironment.h"

#include <memory>

class NDcsOptions;

// One link in which a device uses the tracer as its host: the environment it was
// built on and the session over it. The session goes first, then the environment.
class DeviceConnectionAndEnvironment {
public:
    // Builds and starts the session; throws when its transport cannot be set up.
    DeviceConnectionAndEnvironment(const NDcsEnvironment& environment, NDcsOptions* options)
        : mEnvironment(environment), mConnection(std::make_unique<NDcsConnectionToDevice>(mEnvironment, options))
    {
    }
    virtual ~DeviceConnectionAndEnvironment() { mConnection.reset(); }
    DeviceConnectionAndEnvironment(const DeviceConnectionAndEnvironment&) = delete;
    DeviceConnectionAndEnvironment& operator=(const DeviceConnectionAndEnvironment&) = delete;

    NDcsEnvironment mEnvironment;
    std::unique_ptr<NDcsConnectionToDevice> mConnection;
};
