/*
 * Binds a listening socket, accepts clients on its own thread and keeps their connections in a
 * table keyed by client address. Open prepares the socket and releases the thread; Execute then
 * listens, polls the socket together with an event descriptor, and lets Accept take a waiting
 * client. Callers on other threads share the table, so its lock covers lookups and changes, while
 * CleanupConnection destroys connections outside it. Shutdown goes in order: stop, join, drop the
 * connections, close the socket.
 */
#include "utils/NTcpServer.h"

#include "utils/NSocketAddress.h"
#include "utils/NTcpConnection_Language.h"
#include "utils/NWUtilsException.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace NUtils {

namespace {

constexpr int LISTEN_BACKLOG = 4096;
// Also the longest an idle poll delays noticing Stop, which raises the flag without waking the
// loop.
constexpr int ACCEPT_POLL_MS = 1000;
constexpr int POLLS_BEFORE_PURGE = 50;

} // namespace

NTcpServer::NTcpServer(std::string host, std::string port, std::string logSourceName)
    : NThread(this, 1, "TCP/IP SERVER"),
      NWLanguage(NTcpConnection_Language::LoadedClass()),
      mHost(std::move(host)),
      mPort(std::move(port)),
      mLogSource(std::move(logSourceName)),
      mWakeEvent(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

// Adds one to the event's counter, which ends the poll in Execute. The count persists, so a call
// made while the loop is busy makes the next poll return at once.
void NTcpServer::Wake()
{
    const uint64_t one = 1;
    // Fails only when the count is full, and then a pass is due already.
    static_cast<void>(write(mWakeEvent.Get(), &one, sizeof one));
}

NTcpServer::~NTcpServer()
{
    std::printf("~NTcpServer\n");
    // The subclass's worker has joined the accept thread already.
    Close();
}

void NTcpServer::Open()
{
    std::printf("NTcpServer::Open\n");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "(TCP) TCP/IP server starting <%s:%s>", mHost.c_str(),
              mPort.c_str());

    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* raw = nullptr;
    // A null host with AI_PASSIVE gives the wildcard address, so an empty mHost listens on every
    // IPv4 interface.
    const int resolved = getaddrinfo(mHost.empty() ? nullptr : mHost.c_str(), mPort.c_str(), &hints, &raw);
    if (resolved != 0) {
        std::printf("Error resolving server name %s\n", gai_strerror(resolved));
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to resolve server name");
        throw NWUtilsException(this, "ETH_RESOLVER_FAILED");
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> results(raw, freeaddrinfo);

    const int listening = socket(results->ai_family, results->ai_socktype | SOCK_CLOEXEC, results->ai_protocol);
    if (listening < 0) {
        std::printf("failure to create socket \n");
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to create a socket");
        throw NWUtilsException(this, "ETH_SOCKET_CREATE_FAILED");
    }
    // A client can vanish between poll and accept; on a blocking socket accept would then hold the
    // thread until the next client.
    NSocketAddress::SetNonBlocking(listening);
    const int reuse = 1;
    if (setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        close(listening);
        std::printf("setsockopt SO_REUSEADDR failed\n");
        throw NWUtilsException(this, "ETH_SOCKET_SO_REUSEADDR_FAILED");
    }
    if (bind(listening, results->ai_addr, results->ai_addrlen) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        close(listening);
        std::printf("failure to open the socket %s\n", std::strerror(error));
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to open the socket %d =  %s", error,
                  std::strerror(error));
        throw NWUtilsException(this, "ETH_SOCKET_OPEN_FAILED");
    }
    // Until here the failure paths close the descriptor themselves; from here CloseListeningSocket
    // does. The store precedes Resume because the thread listens on mSocket.
    mSocket.store(listening);
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Server created");
    Resume();
}

void NTcpServer::Execute()
{
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Start listening for incoming connection");
    if (listen(mSocket.load(), LISTEN_BACKLOG) != 0) {
        CloseListeningSocket();
        throw NWUtilsException(this, "ETH_SOCKET_LISTEN_FAILED");
    }
    int polls = 0;
    while (!mStopRequested.load()) {
        if (polls == 0) {
            mClientLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Check for incoming connection request");
        }
        pollfd waits[2] = {{mSocket.load(), POLLIN, 0}, {mWakeEvent.Get(), POLLIN, 0}};
        const int ready = poll(waits, 2, ACCEPT_POLL_MS);
        ++polls;
        if (ready < 0 && errno != EINTR) {
            std::printf("poll error\n");
            break;
        }
        // Reading resets the counter to zero, so several Wake calls merge into one pass. It comes
        // before OnPass: a Wake during OnPass makes the event readable again and brings another
        // pass.
        if (ready > 0 && (waits[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            static_cast<void>(read(mWakeEvent.Get(), &count, sizeof count));
        }
        OnPass();
        if (ready <= 0 || (waits[0].revents & POLLIN) == 0) {
            continue;
        }
        // Polls are counted since the last waiting client: one seen on the 51st poll or later
        // triggers this purge, one on the 50th does not.
        if (polls > POLLS_BEFORE_PURGE) {
            CleanupConnection(false);
        }
        polls = 0;
        Accept();
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Stop checking for incoming connection request");
}

void NTcpServer::Accept()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int client = accept4(mSocket.load(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client < 0) {
        // When descriptors run out the client stays queued and poll reports it again at once; the
        // pause keeps the loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
    }
    const std::string address = NSocketAddress::ToText(peer);
    std::printf("Handling client %s\n", address.c_str());
    mClientLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Create a new connection thread for socket #%u",
              static_cast<unsigned>(client));

    std::shared_ptr<NTcpConnection> replaced;
    {
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        const auto existing = mConnections.find(address);
        if (existing != mConnections.end()) {
            std::printf("Cleanup Existing TCP Client to create new connection\n");
            replaced = std::move(existing->second);
            mConnections.erase(existing);
        }
    }
    // The replaced connection stops and closes here, before its successor runs, even
    // when someone else still holds it.
    if (replaced) {
        replaced->StopRequested();
        replaced.reset();
    }
    CleanupConnection(false);

    std::shared_ptr<NTcpConnection> connection;
    try {
        connection = CreateNewConnection(client);
    } catch (...) {
        close(client);
        throw;
    }
    if (!connection) {
        close(client);
        return;
    }
    // OnOpening finishes on this thread before the connection's Execute can start.
    connection->OnOpening();
    connection->Resume();
    {
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        // The old entry for this address was taken out above, so this inserts rather than
        // destroying a connection under the lock.
        mConnections[address] = connection;
    }
    mClientLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "New connection thread started for socket #%u",
              static_cast<unsigned>(client));
}

void NTcpServer::CleanupConnection(bool all)
{
    std::printf("NTcpServer::CleanupConnection\n");
    std::vector<std::shared_ptr<NTcpConnection>> removed;
    {
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        for (auto entry = mConnections.begin(); entry != mConnections.end();) {
            const bool dead = !entry->second || entry->second->IsClosed();
            if (!dead && !all) {
                ++entry;
                continue;
            }
            if (entry->second) {
                std::printf(dead ? "TCPServer erasing one connection that is dead\n"
                                 : "TCPServer erasing one connection that is alive\n");
            }
            removed.push_back(std::move(entry->second));
            entry = mConnections.erase(entry);
        }
    }
    // Each connection waits for its thread as it goes; not while the table is locked.
    removed.clear();
}

void NTcpServer::Stop()
{
    std::printf("NTcpServer::Stop()\n");
    mStopRequested.store(true);
}

void NTcpServer::Close()
{
    std::printf("NTcpServer::Close %zu\n", CountConnections());
    try {
        CleanupConnection(true);
        std::printf("NTcpServer::Close (Delete any connections) \n");
    } catch (const std::exception& error) {
        std::printf("NTcpServer::Close %s\n", error.what());
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing server listening socket");
    std::printf("NTcpServer::Close (Close the socket) \n");
    CloseListeningSocket();
}

// Joining before Close matters: the thread could otherwise add a connection after the table was
// emptied, or poll a descriptor already closed.
void NTcpServer::Shutdown()
{
    Stop();
    WaitForEnd();
    Close();
}

void NTcpServer::CloseListeningSocket()
{
    // The exchange hands the descriptor to one caller, so the destructor's Close after a Shutdown
    // does not close it twice.
    const int listening = mSocket.exchange(-1);
    if (listening >= 0) {
        close(listening);
    }
}

int NTcpServer::GetBoundPort() const
{
    return NSocketAddress::BoundPort(mSocket.load());
}

// Asks the kernel: SO_ACCEPTCONN turns on with listen, so the answer is still false between bind
// and listen. After closing, the -1 makes getsockopt fail, which also gives false.
bool NTcpServer::IsListening() const
{
    int listening = 0;
    socklen_t length = sizeof listening;
    return getsockopt(mSocket.load(), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

size_t NTcpServer::CountConnections() const
{
    const std::lock_guard<std::mutex> hold(mConnectionsLock);
    return mConnections.size();
}

// Closed connections stay in the table until a cleanup: with three entries of which one has
// closed, CountConnections gives 3 and this gives 2.
size_t NTcpServer::CountOpenConnections() const
{
    const std::lock_guard<std::mutex> hold(mConnectionsLock);
    size_t open = 0;
    for (const auto& entry : mConnections) {
        open += entry.second && !entry.second->IsClosed() ? 1 : 0;
    }
    return open;
}

// The returned pointer keeps the connection alive after the table drops it, so its socket may
// close while the caller holds it.
std::shared_ptr<NTcpConnection> NTcpServer::GetConnection(const std::string& clientAddress) const
{
    const std::lock_guard<std::mutex> hold(mConnectionsLock);
    const auto entry = mConnections.find(clientAddress);
    return entry == mConnections.end() ? nullptr : entry->second;
}

} // namespace NUtils
