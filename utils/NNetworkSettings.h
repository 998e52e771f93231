#pragma once

#include "utils/NInterfaceList.h"

#include <memory>
#include <string>

// Process-wide network settings of the transports: where the local interface
// addresses come from, and the address the discovery client broadcasts to. The
// defaults are the machine's own interfaces and the limited broadcast address;
// tests keep the discovery traffic on the loopback address with them.
class NNetworkSettings {
public:
    static constexpr const char* DEFAULT_BROADCAST_ADDRESS = "255.255.255.255";

    static std::shared_ptr<NInterfaceList> GetInterfaceList();
    // An empty pointer brings back the system's list.
    static void SetInterfaceList(std::shared_ptr<NInterfaceList> list);

    static std::string GetBroadcastAddress();
    static void SetBroadcastAddress(const std::string& address);
};
