#pragma once

#include "utils/NLog.h"
#include "utils/NTcpCall.h"
#include "utils/NTcpConnection.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

namespace NUtils {

// Connects to a TCP server and runs the connected socket as a connection thread on
// the client's stream pair. The owner sets mInputStream, mOutputStream and mName
// before Connect().
class NTcpClient : public NWLanguage {
public:
    static constexpr int DEFAULT_CONNECT_TIMEOUT_MS = 10000;

    NTcpClient(std::string host, std::string port, std::string logSourceName);
    virtual ~NTcpClient();

    // Resolves and connects (each address tried in order, each attempt bounded by
    // mConnectTimeoutMs), then starts the connection. Throws NWUtilsException with
    // an ETH_* key.
    void Connect();
    // Starts the connection on the socket of a call to mHost and mPort that its caller
    // has seen through, as Connect() does once its own call has connected. Throws
    // NWUtilsException with the call's ETH_* key when it did not connect.
    void Adopt(NTcpCall call);
    virtual std::shared_ptr<NTcpConnection> CreateNewConnection(int socket);
    void Close();

    // A connection whose socket is still open.
    bool IsConnected() const;

    std::string mHost;
    std::string mPort;
    std::vector<std::shared_ptr<NTcpConnection>> mConnections;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;
    std::string mName = "(no name)";
    NLogSource mLogSource;
    NLog::LOG_CATEGORY mLogCategory = NLog::LOG_COMM;
    int mConnectTimeoutMs = DEFAULT_CONNECT_TIMEOUT_MS;
};

} // namespace NUtils
