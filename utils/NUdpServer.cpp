/*
 * Listens on one UDP port and gives each sender that asks for a connection a socket and thread of
 * its own on the same port. Open() prepares the listening socket and starts the thread; Execute()
 * polls it and passes datagrams through HandleDatagram() and HandleRequest() to AddConnection().
 * Once a peer's socket is connected, the kernel delivers that peer's datagrams there, and the
 * listener keeps hearing the other senders. mConnectionsLock guards the list of connections and is
 * released before a connection's thread is waited for.
 */
#include "utils/NUdpServer.h"

#include "utils/NSocketAddress.h"
#include "utils/NStreamLock.h"
#include "utils/NUdpConnection_Language.h"
#include "utils/NWUtilsException.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace NUtils {

namespace {

// Bounds how long a raised stop goes unnoticed while nothing arrives.
constexpr int POLL_MS = 100;
// Then the stop is looked at again before the next datagrams.
constexpr size_t MAX_DATAGRAMS_PER_WAKE = 256;

// Gives -1 for "abc", "-1" and "70000". stoi() stops at the first character that is no digit, so
// "5000x" counts as 5000.
int ParsePort(const std::string& text)
{
    try {
        const int port = std::stoi(text);
        return port >= 0 && port <= 65535 ? port : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

bool SetReuseAddress(int socket)
{
    const int reuse = 1;
    return setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0;
}

// Port 0 leaves the choice of the port to the kernel.
sockaddr_in AnyAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

} // namespace

NUdpServer::NUdpServer(std::string host, std::string port, std::string logSourceName)
    : NThreadNew("UDP SERVER"),
      NWLanguage(NUdpConnection_Language::LoadedClass()),
      mHost(std::move(host)),
      mPort(std::move(port)),
      mLogSource(std::move(logSourceName))
{
}

// After a normal run Execute() has done both steps and they find nothing left; they matter when
// the thread never ran.
NUdpServer::~NUdpServer()
{
    std::printf("~NUdpServer\n");
    // The subclass's worker has joined the server thread already.
    StopConnections();
    CloseServerSocket();
}

// Works on a local descriptor and stores it in mSocket once all steps have succeeded, so a failure
// closes it and leaves the members as they were. The thread starts last, because it reads mSocket
// and mBoundPort.
void NUdpServer::Open()
{
    std::printf("NUdpServer::Open\n");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("Start udpserver for %s:%s\n", mHost.c_str(), mPort.c_str());
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "(UDP) TCP/IP server starting <%s:%s>", mHost.c_str(),
              mPort.c_str());

    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket < 0) {
        std::printf("Unable to create udp socket\nError %d %s\n", errno, std::strerror(errno));
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to create a socket");
        throw NWUtilsException(this, "ETH_SOCKET_CREATE_FAILED");
    }
    NSocketAddress::SetNonBlocking(socket);
    // The port is shared with the senders' own sockets (OpenPeerSocket). A port left to
    // the kernel is shared only once it is bound: asked for with the sharing already
    // on, the kernel may give a port that another sharing socket holds, and each
    // datagram sent to it then reaches only one of the two.
    const int port = ParsePort(mPort);
    const auto share = [this, socket] {
        if (!SetReuseAddress(socket)) {
            close(socket);
            std::printf("setsockopt SO_REUSEADDR failed\n");
            throw NWUtilsException(this, "ETH_SOCKET_SO_REUSEADDR_FAILED");
        }
    };
    // A fixed port must be shared before bind(), which would otherwise fail while another sharing
    // socket holds it.
    if (port != 0) {
        share();
    }
    // Every local address: a socket bound to one unicast address would not hear broadcasts.
    const sockaddr_in local = AnyAddress(port < 0 ? 0 : port);
    if (port < 0 || bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // close() and printf() may change errno, so it is saved first. With an unusable port
        // bind() was not even called and errno says nothing about it, hence EINVAL.
        const int error = port < 0 ? EINVAL : errno;
        close(socket);
        std::printf("failure to open the socket \nError %d %s\n", error, std::strerror(error));
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to open the socket");
        throw NWUtilsException(this, "ETH_SOCKET_OPEN_FAILED");
    }
    if (port == 0) {
        share();
    }
    // Asked back from the socket, since for port 0 the kernel alone knows the number. The peers'
    // sockets bind to it later.
    mBoundPort = NSocketAddress::BoundPort(socket);
    mSocket.store(socket);
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Server created");
    Resume();
}

void NUdpServer::Execute()
{
    if (!mStop.load()) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Check for incoming connection request");
    }
    while (!mStop.load()) {
        try {
            pollfd readable{mSocket.load(), POLLIN, 0};
            const int ready = poll(&readable, 1, POLL_MS);
            if (ready < 0 && errno != EINTR) {
                std::printf("poll error\n");
            }
            // A time-out, an interrupted call and a poll error all lead back to the look at mStop.
            if (ready <= 0) {
                continue;
            }
            // Everything that waits is taken at once: a pause per datagram would let a
            // burst of announcements overflow the socket and lose the devices among it.
            size_t taken = 0;
            // With 300 datagrams waiting, 256 are taken, the next poll() returns at once and the
            // other 44 follow.
            while (taken < MAX_DATAGRAMS_PER_WAKE && !mStop.load() && HandleDatagram()) {
                ++taken;
            }
            if (taken == 0) {
                std::printf("nothing received on udp (recvfrom)\n");
            }
        } catch (const NWException& error) {
            // Caught inside the loop, so a request that fails costs the rest of this round but not
            // the server thread.
            std::printf("Error during poll %s\n", error.ToString().c_str());
        } catch (const std::exception& error) {
            std::printf("Error during poll %s\n", error.what());
        }
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Stop checking for incoming connection request");
    StopConnections();
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing server listening socket");
    CloseServerSocket();
}

// True means a datagram was taken, so the caller tries for another. An empty one counts too,
// though it holds no request: returning false for it would leave those behind it waiting for the
// next poll.
bool NUdpServer::HandleDatagram()
{
    Datagram datagram;
    const ssize_t received = ReceiveDatagram(mSocket.load(), &datagram);
    if (received < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            std::printf("udpserver recvfrom error %d %s\n", errno, std::strerror(errno));
        }
        return false;
    }
    if (received > 0) {
        HandleRequest(datagram);
    }
    return true;
}

ssize_t NUdpServer::ReceiveDatagram(int socket, Datagram* datagram)
{
    // One zeroed byte more than recvfrom() may fill, so the text is terminated even at full
    // length. The assignment below stops at the first zero byte, so the text can be shorter than
    // the length.
    char text[MAX_REQUEST + 1] = {};
    socklen_t length = sizeof datagram->sender;
    // MSG_TRUNC gives the datagram's whole length, so a longer one is seen, not cut.
    const ssize_t received = recvfrom(socket, text, MAX_REQUEST, MSG_TRUNC | MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&datagram->sender), &length);
    // On failure the text and length keep their old values, and errno is left for the caller.
    if (received >= 0) {
        datagram->text = text;
        datagram->length = static_cast<size_t>(received);
    }
    return received;
}

// Decides what becomes of a datagram, for the listener and for strays found on a new peer socket
// alike. It must run without mConnectionsLock, which HasLiveConnection() and AddConnection() take.
void NUdpServer::HandleRequest(const Datagram& datagram)
{
    const std::string from = NSocketAddress::ToTextWithPort(datagram.sender);
    if (datagram.length > MAX_REQUEST) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Datagram of %zu bytes from %s dropped: longer than %zu",
                  datagram.length, from.c_str(), MAX_REQUEST);
        return;
    }
    std::printf("Received from client %s : \n%s\n", from.c_str(), datagram.text.c_str());
    if (datagram.text.find("REQ=CON") == std::string::npos) {
        return;
    }
    if (HasLiveConnection(datagram.sender)) {
        // Its own connection heard the same request and carries it.
        return;
    }
    // A true result means the request is dealt with and no connection is made.
    if (TakeWithoutConnection(datagram.sender, datagram.text)) {
        return;
    }
    AddConnection(datagram.sender, datagram.text);
}

// An ended connection stays listed until the next AddConnection(). Skipping closed ones lets the
// same peer connect again in the meantime.
bool NUdpServer::HasLiveConnection(const sockaddr_in& sender) const
{
    const std::lock_guard<std::mutex> hold(mConnectionsLock);
    for (const auto& connection : mConnections) {
        if (!connection->IsClosed() && NSocketAddress::SameEndpoint(connection->GetPeer(), sender)) {
            return true;
        }
    }
    return false;
}

// Binds to the server's own port, so replies leave from the port the peer wrote to, then connects,
// which makes the kernel deliver just this peer's datagrams to the socket. Returns -1 on failure,
// with nothing left open.
int NUdpServer::OpenPeerSocket(const sockaddr_in& sender)
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket < 0) {
        return -1;
    }
    const sockaddr_in local = AnyAddress(mBoundPort);
    if (!SetReuseAddress(socket) || bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(socket);
        return -1;
    }
    // Runs in the gap where the new socket still accepts datagrams from other senders.
    OnPeerSocketBound(sender);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&sender), sizeof sender) != 0) {
        close(socket);
        return -1;
    }
    return socket;
}

// Turns a request into a running connection. The order matters: the queue is emptied before the
// thread starts, the request goes into the input stream, the connection is listed, and then the
// other senders' strays are handled.
void NUdpServer::AddConnection(const sockaddr_in& sender, const std::string& text)
{
    const int socket = OpenPeerSocket(sender);
    if (socket < 0) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Unable to open a socket for %s: %s",
                  NSocketAddress::ToTextWithPort(sender).c_str(), std::strerror(errno));
        return;
    }
    // Between bind and connect the new socket was a second listener on the port, so the
    // kernel may have queued other senders' datagrams on it; connect leaves them there.
    std::vector<Datagram> strays = TakeQueuedDatagrams(socket);
    std::shared_ptr<NUdpConnection> connection;
    try {
        connection = CreateNewConnection(socket, sender);
    } catch (...) {
        close(socket);
        throw;
    }
    if (!connection) {
        close(socket);
        return;
    }
    // Finishes before the thread exists, so a subclass can set things up here without meeting it.
    connection->OnOpening();
    connection->Resume();
    if (connection->mInputStream) {
        const NStreamLock hold(*connection->mInputStream);
        // The listener has already taken this request off the network, so the connection gets it
        // by hand, followed by the same peer's strays in the order they arrived. The stream is
        // locked because the thread is running by now.
        connection->mInputStream->Write(text);
        for (const Datagram& stray : strays) {
            if (stray.length <= MAX_REQUEST && NSocketAddress::SameEndpoint(stray.sender, sender)) {
                connection->mInputStream->Write(stray.text);
            }
        }
    }
    // Collects the ended connections so that they are destroyed when the function returns. Their
    // destructors wait for threads, which must not happen under the lock that HasLiveConnection()
    // and GetConnections() need.
    std::vector<std::shared_ptr<NUdpConnection>> ended;
    {
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        for (auto entry = mConnections.begin(); entry != mConnections.end();) {
            if ((*entry)->IsClosed()) {
                ended.push_back(std::move(*entry));
                entry = mConnections.erase(entry);
            } else {
                ++entry;
            }
        }
        mConnections.push_back(connection);
    }
    for (const Datagram& stray : strays) {
        if (!NSocketAddress::SameEndpoint(stray.sender, sender)) {
            // May come back into AddConnection() for another sender. By now the lock is released,
            // which the call needs as the mutex is not recursive, and the new connection is
            // listed, so later requests find it.
            HandleRequest(stray);
        }
    }
}

// Reads until the socket reports an error, which on an empty queue is "would block". An empty
// datagram gives 0 and does not end the loop.
std::vector<NUdpServer::Datagram> NUdpServer::TakeQueuedDatagrams(int socket)
{
    std::vector<Datagram> queued;
    Datagram datagram;
    while (ReceiveDatagram(socket, &datagram) >= 0) {
        queued.push_back(datagram);
    }
    return queued;
}

// Takes the list over under the lock and waits outside it, so a second call finds an empty list
// and returns at once. All flags are raised before the first wait, so the threads finish side by
// side instead of one after another. A connection that a caller of GetConnections() still shares
// is stopped here but destroyed later.
void NUdpServer::StopConnections()
{
    std::vector<std::shared_ptr<NUdpConnection>> connections;
    {
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        connections.swap(mConnections);
    }
    for (const auto& connection : connections) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Stop requested");
        connection->mStop.store(true);
    }
    // Each connection's destructor waits for its thread.
    while (!connections.empty()) {
        std::printf("UDPServer Erasing one dead connection\n");
        connections.erase(connections.begin());
    }
}

// The server thread is joined first; otherwise it could add a connection after the list was
// emptied. The two calls after it do the work when the thread never ran, and find nothing
// otherwise.
void NUdpServer::Shutdown()
{
    std::printf("NUdpServer::Stop()\n");
    Stop();
    StopConnections();
    CloseServerSocket();
}

void NUdpServer::CloseServerSocket()
{
    // The exchange gives the descriptor to one caller, so repeated calls from the thread,
    // Shutdown() and the destructor close it once.
    const int socket = mSocket.exchange(-1);
    if (socket >= 0) {
        close(socket);
    }
}

int NUdpServer::GetBoundPort() const
{
    // Keeps its value after the socket is closed.
    return mBoundPort;
}

// Returns a copy that shares ownership: the connections outlive their removal from the list, and
// whoever drops the last pointer waits for the thread.
std::vector<std::shared_ptr<NUdpConnection>> NUdpServer::GetConnections() const
{
    const std::lock_guard<std::mutex> hold(mConnectionsLock);
    return mConnections;
}

} // namespace NUtils
