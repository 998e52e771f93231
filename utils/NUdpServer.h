#pragma once

#include "utils/NLog.h"
#include "utils/NThreadNew.h"
#include "utils/NUdpConnection.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace NUtils {

// The discovery listener: a datagram socket bound to every local address at the
// port. A datagram that contains "REQ=CON" gets its sender a connection, which is
// handed the request's text in its input stream. Each connection has a socket of
// its own, bound to the same port and connected to its sender, so the sender's
// later datagrams reach that connection only; a further request from a sender
// that has a live connection is carried by that connection. Datagrams longer than
// a request may be are dropped with a log line instead of being cut. Whatever waits
// on the socket is taken at once, so that a burst does not overflow it.
//
// The server thread calls the subclass's CreateNewConnection: the subclass is final
// and holds the worker (NWorker) as its last member, so the thread ends before any
// member of the subclass goes.
class NUdpServer : public NThreadNew, public NWLanguage {
public:
    static constexpr size_t MAX_REQUEST = 1023;

    NUdpServer(std::string host, std::string port, std::string logSourceName);
    ~NUdpServer() override;

    // Creates and binds the socket, then starts the thread. Throws NWUtilsException.
    void Open();
    void Execute() override;
    // Called on the server thread with the sender's own socket: an unstarted connection.
    virtual std::shared_ptr<NUdpConnection> CreateNewConnection(int socket, sockaddr_in sender) = 0;

    // Stops the thread and every connection and closes the socket.
    void Shutdown();

    int GetBoundPort() const;
    std::vector<std::shared_ptr<NUdpConnection>> GetConnections() const;

    std::string mHost;
    std::string mPort;
    std::atomic<int> mSocket{-1};
    NLogSource mLogSource;
    NLog::LOG_CATEGORY mLogCategory = NLog::LOG_COMM;

protected:
    // Called on the server thread while a sender's new socket is bound to the port
    // but not yet connected: the moment other senders' datagrams can land on it.
    virtual void OnPeerSocketBound(const sockaddr_in& /*sender*/) {}
    // Called on the server thread with a request from a sender that has no live
    // connection, before one is made for it: true when the subclass has taken the
    // request itself and wants no connection.
    virtual bool TakeWithoutConnection(const sockaddr_in& /*sender*/, const std::string& /*text*/) { return false; }
    // In creation order; the server thread adds, Shutdown empties, under mConnectionsLock.
    std::vector<std::shared_ptr<NUdpConnection>> mConnections;
    mutable std::mutex mConnectionsLock;

private:
    struct Datagram {
        sockaddr_in sender{};
        std::string text;
        size_t length = 0; // as sent; longer than text when it was cut
    };
    // False when no datagram was waiting.
    bool HandleDatagram();
    // recvfrom's result; the datagram is filled in when it is not negative.
    static ssize_t ReceiveDatagram(int socket, Datagram* datagram);
    void HandleRequest(const Datagram& datagram);
    static std::vector<Datagram> TakeQueuedDatagrams(int socket);
    void AddConnection(const sockaddr_in& sender, const std::string& text);
    bool HasLiveConnection(const sockaddr_in& sender) const;
    int OpenPeerSocket(const sockaddr_in& sender);
    void StopConnections();
    void CloseServerSocket();

    int mBoundPort = -1;
};

} // namespace NUtils
