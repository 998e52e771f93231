/*
 * Connects to a server and runs the resulting socket as a connection with its own thread. Connect
 * waits on an NTcpCall until it settles, then Adopt takes the socket out of it, builds the
 * connection on the client's streams, starts it and keeps it in mConnections. A caller that has
 * seen its own call through enters at Adopt.
 */
#include "utils/NTcpClient.h"

#include "utils/NTcpConnection_Language.h"
#include "utils/NWUtilsException.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace NUtils {

namespace {

// The log's line for a failed call, by the key it failed with.
const char* FailureLine(const std::string& key)
{
    if (key == "ETH_RESOLVER_FAILED") {
        return "Failed to resolve server name";
    }
    if (key == "ETH_SOCKET_CREATE_FAILED") {
        return "Failed to create a socket";
    }
    return "Failed to connect to the server";
}

} // namespace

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
    // The stop flags are all set before the first reference is dropped, so the connections wind
    // down side by side.
    for (const auto& connection : mConnections) {
        connection->StopRequested();
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing socket");
    mConnections.clear();
}

void NTcpClient::Connect()
{
    NTcpCall call(mHost, mPort, NTcpCall::NAMES);
    while (call.GetState() == NTcpCall::CALLING) {
        // Without a bound an unreachable host would hold the caller for minutes.
        pollfd pending{call.GetSocket(), POLLOUT, 0};
        int ready = 0;
        do {
            // The time-out holds for each address: at the default 10000 ms, three silent addresses
            // take about 30 seconds.
            ready = poll(&pending, 1, mConnectTimeoutMs);
        } while (ready < 0 && errno == EINTR);
        // An error on the socket also counts as ready; Advance then finds it and moves on to the
        // next address.
        if (ready > 0) {
            call.Advance();
        } else {
            call.GiveUp();
        }
    }
    Adopt(std::move(call));
}

void NTcpClient::Adopt(NTcpCall call)
{
    const int socket = call.TakeSocket();
    if (socket < 0) {
        // A call still under way, or one whose socket was taken before, has no failure key, so the
        // general connect key stands in.
        const std::string key =
            call.GetState() == NTcpCall::FAILED ? call.GetFailureKey() : "ETH_SOCKET_CONNECT_FAILED";
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "%s", FailureLine(key));
        throw NWUtilsException(this, key.c_str());
    }
    std::printf("NTcpClient::Connected to a server \n");

    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Create a new connection thread for socket #%u",
              static_cast<unsigned>(socket));
    std::shared_ptr<NTcpConnection> connection;
    // Until the connection exists nobody else owns the descriptor, so a throw has to close it
    // here.
    try {
        connection = CreateNewConnection(socket);
    } catch (...) {
        close(socket);
        throw;
    }
    // The connection's thread may already be moving bytes by the time OnOpening runs.
    connection->Resume();
    connection->OnOpening();
    mConnections.push_back(connection);
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "New connection thread started for socket #%u",
              static_cast<unsigned>(socket));
}

std::shared_ptr<NTcpConnection> NTcpClient::CreateNewConnection(int socket)
{
    // The stream pointers are copied now; streams set on the client later do not reach this
    // connection.
    return std::make_shared<NTcpConnection>(socket, mInputStream, mOutputStream, mName, NLog::LOG_COMM);
}

bool NTcpClient::IsConnected() const
{
    // Adopt only adds to the list, so closed connections stay in it and each must be asked.
    for (const auto& connection : mConnections) {
        if (!connection->IsClosed()) {
            return true;
        }
    }
    return false;
}

} // namespace NUtils
