#include "utils/NTcpClient.h"

#include "utils/NSocketAddress.h"
#include "utils/NTcpConnection_Language.h"
#include "utils/NWUtilsException.h"

#include <cerrno>
#include <cstdio>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NUtils {

NTcpClient::NTcpClient(std::string host, std::string port, std::string logSourceName)
    : NWLanguage(NTcpConnection_Language::LoadedClass()),
      mHost(std::move(host)),
      mPort(std::move(port)),
      mLogSource(std::move(logSourceName))
{
}

NTcpClient::~NTcpClient()
{
    std::printf("~NTcpClient()\n");
    Close();
}

void NTcpClient::Close()
{
    std::printf("NTcpClient::Close()\n");
    for (const auto& connection : mConnections) {
        connection->StopRequested();
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing socket");
    mConnections.clear();
}

int NTcpClient::ConnectOne(const addrinfo& address) const
{
    const int socket = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (socket < 0) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to create a socket");
        throw NWUtilsException(this, "ETH_SOCKET_CREATE_FAILED");
    }
    // Without a bound an unreachable host would hold the caller for minutes.
    NSocketAddress::SetNonBlocking(socket);
    if (connect(socket, address.ai_addr, address.ai_addrlen) == 0) {
        return socket;
    }
    if (errno == EINPROGRESS) {
        pollfd pending{socket, POLLOUT, 0};
        int ready = 0;
        do {
            ready = poll(&pending, 1, mConnectTimeoutMs);
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        if (ready > 0 && getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            return socket;
        }
    }
    close(socket);
    return -1;
}

void NTcpClient::Connect()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* raw = nullptr;
    if (getaddrinfo(mHost.c_str(), mPort.c_str(), &hints, &raw) != 0) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to resolve server name");
        throw NWUtilsException(this, "ETH_RESOLVER_FAILED");
    }
    int socket = -1;
    {
        const std::unique_ptr<addrinfo, void (*)(addrinfo*)> results(raw, freeaddrinfo);
        for (const addrinfo* address = results.get(); address != nullptr && socket < 0; address = address->ai_next) {
            socket = ConnectOne(*address);
        }
    }
    if (socket < 0) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to connect to the server");
        throw NWUtilsException(this, "ETH_SOCKET_CONNECT_FAILED");
    }
    std::printf("NTcpClient::Connected to a server \n");

    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Create a new connection thread for socket #%u",
              static_cast<unsigned>(socket));
    std::shared_ptr<NTcpConnection> connection;
    try {
        connection = CreateNewConnection(socket);
    } catch (...) {
        close(socket);
        throw;
    }
    connection->Resume();
    connection->OnOpening();
    mConnections.push_back(connection);
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "New connection thread started for socket #%u",
              static_cast<unsigned>(socket));
}

std::shared_ptr<NTcpConnection> NTcpClient::CreateNewConnection(int socket)
{
    return std::make_shared<NTcpConnection>(socket, mInputStream, mOutputStream, mName, NLog::LOG_COMM);
}

bool NTcpClient::IsConnected() const
{
    for (const auto& connection : mConnections) {
        if (!connection->IsClosed()) {
            return true;
        }
    }
    return false;
}

} // namespace NUtils
