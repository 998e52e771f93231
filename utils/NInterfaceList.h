#pragma once

#include <string>
#include <vector>

// One IPv4 address of a network interface.
struct NInterfaceAddress {
    std::string mName;    // "lo", "eth0", "wlan0", ...
    std::string mAddress; // dotted text
};

// The machine's network interfaces and their IPv4 addresses, in the order the
// system lists them.
class NInterfaceList {
public:
    NInterfaceList() = default;
    NInterfaceList(const NInterfaceList&) = delete;
    NInterfaceList& operator=(const NInterfaceList&) = delete;
    virtual ~NInterfaceList() = default;

    // False when the list cannot be read; the system's error number is left in errno.
    virtual bool Read(std::vector<NInterfaceAddress>& addresses) const = 0;
};
