/*
 * Formats, compares and queries IPv4 socket addresses, and switches descriptors to non-blocking
 * mode. The functions keep no state between calls. Ports are turned from network to host order
 * where they become numbers or text.
 */
#include "utils/NSocketAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>

namespace NUtils {

std::string NSocketAddress::ToText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::string NSocketAddress::ToTextWithPort(const sockaddr_in& address)
{
    return ToText(address) + ":" + std::to_string(ntohs(address.sin_port));
}

bool NSocketAddress::SameEndpoint(const sockaddr_in& a, const sockaddr_in& b)
{
    // Both sides are in network order, so equality needs no conversion.
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

int NSocketAddress::BoundPort(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    // A socket that is not bound yet gives port 0, not -1.
    return ntohs(address.sin_port);
}

void NSocketAddress::SetNonBlocking(int socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        std::fprintf(stderr, "fcntl F_GETFL %s\n", std::strerror(errno));
        return;
    }
    // F_SETFL replaces the whole set of flags, so the ones read above are passed back in.
    if (fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        std::fprintf(stderr, "fcntl F_SETFL %s\n", std::strerror(errno));
    }
}

} // namespace NUtils
