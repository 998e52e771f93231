#pragma once

#include <netinet/in.h>
#include <string>

namespace NUtils {

// Text forms and small operations on IPv4 socket addresses shared by the transports.
class NSocketAddress {
public:
    // Dotted text of the address alone.
    static std::string ToText(const sockaddr_in& address);
    // "a.b.c.d:port".
    static std::string ToTextWithPort(const sockaddr_in& address);
    static bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b);
    // The local port a socket is bound to, or -1.
    static int BoundPort(int socket);
    // Sets O_NONBLOCK; a failure prints "fcntl F_GETFL" or "fcntl F_SETFL" and is ignored.
    static void SetNonBlocking(int socket);
};

} // namespace NUtils
