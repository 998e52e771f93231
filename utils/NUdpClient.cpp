/*
 * Opens a UDP socket with broadcasting allowed, aims it at the configured broadcast address and
 * hands it to a connection whose own thread carries the traffic. Connect() closes the socket
 * itself when a step before that hand-over fails; afterwards the connection closes it. The streams
 * and the name are passed on as they stand at the call, so later changes to these members do not
 * reach a running connection.
 */
#include "utils/NUdpClient.h"

#include "utils/NNetworkSettings.h"
#include "utils/NSocketAddress.h"
#include "utils/NUdpConnection_Language.h"
#include "utils/NWUtilsException.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace NUtils {

NUdpClient::NUdpClient(std::string host, std::string port, std::string logSourceName)
    : NWLanguage(NUdpConnection_Language::LoadedClass()),
      mHost(std::move(host)),
      mPort(std::move(port)),
      mLogSource(std::move(logSourceName))
{
}

NUdpClient::~NUdpClient()
{
    // The flags go up on all connections first, so their threads wind down side by side; clear()
    // then waits for them one after another, unless someone else still shares a connection.
    for (const auto& connection : mConnections) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Stop requested");
        connection->mStop.store(true);
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing socket");
    std::printf("UpdClient::ClearConnectionList %zu\n", mConnections.size());
    mConnections.clear();
    std::printf("UpdClient::ClearConnectionList %zu\n", mConnections.size());
}

void NUdpClient::Connect()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket < 0) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to create a socket");
        throw NWUtilsException(this, "ETH_SOCKET_CREATE_FAILED");
    }
    const int broadcast = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) != 0) {
        std::printf("setsockopt failed\n");
        close(socket);
        throw NWUtilsException(this, "ETH_SOCKET_OPEN_FAILED");
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // Stays -1 when stoi() finds no number, which the range check below turns into the open
    // failure. The check must come before the cast to 16 bits, where 65536 would become port 0.
    int port = -1;
    try {
        port = std::stoi(mPort);
    } catch (const std::exception&) {
    }
    const std::string target = NNetworkSettings::GetBroadcastAddress();
    if (port < 0 || port > 65535 || inet_aton(target.c_str(), &peer.sin_addr) == 0) {
        std::printf("inet_aton failed\n");
        close(socket);
        throw NWUtilsException(this, "ETH_SOCKET_OPEN_FAILED");
    }
    peer.sin_port = htons(static_cast<uint16_t>(port));

    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4,
              "Create a new udp connection thread for socket #%u at address %s", static_cast<unsigned>(socket),
              NSocketAddress::ToText(peer).c_str());
    std::shared_ptr<NUdpConnection> connection;
    try {
        connection = CreateNewConnection(socket, peer);
    } catch (...) {
        close(socket);
        throw;
    }
    // The thread may already be sending while OnOpening() runs on the caller's thread.
    connection->Resume();
    connection->OnOpening();
    mConnections.push_back(connection);
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "New udp connection thread started for socket #%u",
              static_cast<unsigned>(socket));
}

std::shared_ptr<NUdpConnection> NUdpClient::CreateNewConnection(int socket, sockaddr_in peer)
{
    return std::make_shared<NWithWorker<NUdpConnection>>(socket, peer, mInputStream, mOutputStream, mName,
                                                         NLog::LOG_COMM);
}

void NUdpClient::GetLocalIPAddress(char* address)
{
    std::vector<NInterfaceAddress> interfaces;
    if (!NNetworkSettings::GetInterfaceList()->Read(interfaces)) {
        std::fprintf(stderr, "getifaddrs %s\n", std::strerror(errno));
        throw NWException(std::string("unabe to get local ip"));
    }
    bool wiredFound = false;
    for (const NInterfaceAddress& entry : interfaces) {
        const bool wired = entry.mName != "lo" && entry.mName != "wlan0";
        if (entry.mName == "lo") {
            std::printf("Found local host\n");
        } else if (entry.mName == "wlan0") {
            std::printf("Found wireless \n");
        } else {
            std::printf("Found ethernet\n");
        }
        // A wired entry replaces whatever was written before, another one only while no wired
        // entry has been seen. With lo, eth0, wlan0 in that order, lo is written, eth0 replaces it
        // and wlan0 is passed over; with eth0, eth1 the result is eth1.
        if (wired || !wiredFound) {
            // 16 bytes hold the longest dotted IPv4 text, 15 characters, and its terminator.
            std::snprintf(address, 16, "%s", entry.mAddress.c_str());
        }
        wiredFound = wiredFound || wired;
    }
}

} // namespace NUtils
