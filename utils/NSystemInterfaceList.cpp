/*
 * Collects the IPv4 addresses of the machine's interfaces as pairs of name and dotted text.
 */
#include "utils/NSystemInterfaceList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <memory>
#include <netinet/in.h>

bool NSystemInterfaceList::Read(std::vector<NInterfaceAddress>& addresses) const
{
    // Cleared before the query, so a failure leaves an empty list and not a stale one.
    addresses.clear();
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return false;
    }
    // Frees the system's list on every way out, also when push_back throws.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(raw, freeifaddrs);
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        // An interface may carry no address at all, so the null check must come before the family
        // is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        addresses.push_back({entry->ifa_name, text});
    }
    return true;
}
