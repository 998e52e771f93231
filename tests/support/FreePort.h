#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace ZandorTest {

// True when a socket of the type can be bound to 127.0.0.1:port now. A datagram socket
// asks without sharing: with it, the bind would succeed beside another sharing socket.
inline bool CanBind(int type, int port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int reuse = 1;
    if (type == SOCK_STREAM) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       (type != SOCK_STREAM || ::listen(fd, 1) == 0);
    ::close(fd);
    return bound;
}

// A port of 127.0.0.1 free for TCP and UDP at the moment of the call, for what the test
// binds later or expects nobody to listen on. It is taken from 20000 up to the kernel's
// range of ephemeral ports: a port of that range can be handed to any other test's
// socket meanwhile, and the bind then fails with "Address already in use", or a connect
// reaches a stranger. Below 20000 are the test broker's ports (tools/broker), which a
// broker restart must find free again.
inline int FreePort()
{
    constexpr int LOWEST = 20000;
    int ephemeral = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> ephemeral;
    if (ephemeral - LOWEST >= 1000) {
        // Spread over the span per process and per call, so that test programs running
        // side by side seldom try the same port.
        static std::atomic<unsigned> calls{std::random_device{}()};
        const int span = ephemeral - LOWEST;
        const int start = static_cast<int>((calls.fetch_add(7919) + static_cast<unsigned>(::getpid())) % span);
        for (int i = 0; i < span; ++i) {
            const int port = LOWEST + (start + i) % span;
            if (CanBind(SOCK_STREAM, port) && CanBind(SOCK_DGRAM, port)) {
                return port;
            }
        }
    }
    // No span of its own on this machine: any port the kernel gives.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace ZandorTest
