#pragma once

#include "utils/NFileDescriptor.h"
#include "utils/NLineThrottle.h"
#include "utils/NLog.h"
#include "utils/NTcpConnection.h"
#include "utils/NThread.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace NUtils {

// Listens on an IPv4 address and port and gives every accepted client a connection
// thread, at most one per client address: a new connection from an address
// replaces the one it had.
//
// The accept thread calls the subclass's CreateNewConnection: the subclass is final
// and holds the worker (NWorker) as its last member, so the thread ends before any
// member of the subclass goes.
class NTcpServer : public NThread, public NWLanguage {
public:
    NTcpServer(std::string host, std::string port, std::string logSourceName);
    ~NTcpServer() override;

    // Resolves, creates and binds the listening socket, then starts the thread.
    // Throws NWUtilsException with an ETH_* key.
    void Open();
    void Execute() override;
    // Called on the server thread for each accepted socket: a connection on it, not started.
    virtual std::shared_ptr<NTcpConnection> CreateNewConnection(int socket) = 0;
    // Any thread: the server thread makes a pass at once, as it does at least once a
    // second.
    void Wake();

    // Removes the closed connections, or all of them.
    void CleanupConnection(bool all);
    void Stop();
    void Close();
    // Stops the accept thread, waits for it, then releases the connections and the socket.
    void Shutdown();

    // The port the listening socket is bound to (useful when opened on port "0"), or -1.
    int GetBoundPort() const;
    // True once the server thread listens: clients are accepted from then on.
    bool IsListening() const;
    size_t CountConnections() const;
    size_t CountOpenConnections() const;
    std::shared_ptr<NTcpConnection> GetConnection(const std::string& clientAddress) const;

    std::string mHost;
    std::string mPort;
    std::atomic<int> mSocket{-1};
    std::atomic<bool> mStopRequested{false};
    NLogSource mLogSource;
    NLog::LOG_CATEGORY mLogCategory = NLog::LOG_COMM;

protected:
    // Accepted connections by client IPv4 address; changed by the accept thread and
    // emptied at shutdown, always under mConnectionsLock.
    std::map<std::string, std::shared_ptr<NTcpConnection>> mConnections;
    mutable std::mutex mConnectionsLock;
    // Anyone may call and leave as often as they like: the lines of each client, the
    // server's and its connection's, share one throttle.
    const std::shared_ptr<NLineThrottle> mClientLines = std::make_shared<NLineThrottle>();

    // Called on the server thread on every pass, before it accepts: what the subclass
    // keeps up between clients (a limit that ran out, a peer that left).
    virtual void OnPass() {}

private:
    void Accept();
    void CloseListeningSocket();
    void StopExecute() override { Stop(); }

    // Readable while a pass is asked for.
    NFileDescriptor mWakeEvent;
};

} // namespace NUtils
