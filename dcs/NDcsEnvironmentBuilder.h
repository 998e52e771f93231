#pragma once

#include "dcs/NDcsEnvironment.h"

class NDcsOptions;

// Fills the environment of one link from an options block: the device role for the
// link to a laboratory host, the host role for the links that serve devices. With
// simulation the serial line is the options' simulation device instead of the
// board's own.
class NDcsEnvironmentBuilder {
public:
    static constexpr const char* SERIAL_DEVICE = "/dev/ttyAMA3";
    static constexpr const char* USB_SERIAL_DEVICE = "/dev/ttyUSB0";
    static constexpr const char* JOB_FOLDER = "savedJobs";
    static constexpr const char* JOB_EXTENSION = "job";

    static void ConfigureForDeviceRole(NDcsEnvironment* environment, const NDcsOptions& options, bool simulation);
    static void ConfigureForHostRole(NDcsEnvironment* environment, const NDcsOptions& options, bool simulation);

private:
    // The offers and the labels both roles make.
    static void AddOffers(NDcsEnvironment* environment, const NDcsOptions& options);
};
