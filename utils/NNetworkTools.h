#pragma once

#include <string>

class NNetworkTools {
public:
    // The first address "hostname -I" prints, or "127.0.0.1" when it prints none or
    // cannot be run.
    static std::string GetLocalIPV4Address();
};
