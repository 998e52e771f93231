#pragma once

#include "utils/NLog.h"
#include "utils/NUdpConnection.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace NUtils {

// The announcing side of discovery: one connection that sends its output stream to
// the broadcast address (NNetworkSettings, 255.255.255.255 by default) at mPort.
// The owner sets mInputStream, mOutputStream and mName before Connect().
class NUdpClient : public NWLanguage {
public:
    NUdpClient(std::string host, std::string port, std::string logSourceName);
    virtual ~NUdpClient();

    // Opens the broadcast socket and starts the connection; throws NWUtilsException
    // and creates nothing when the socket cannot be made ready.
    void Connect();
    virtual std::shared_ptr<NUdpConnection> CreateNewConnection(int socket, sockaddr_in peer);

    // Writes the chosen local IPv4 address as dotted text into address (16 bytes at
    // least): the last wired address, else the last loopback or wireless one; leaves
    // it unchanged without any. Throws NWException when the list cannot be read.
    static void GetLocalIPAddress(char* address);

    std::string mHost;
    std::string mPort;
    std::vector<std::shared_ptr<NUdpConnection>> mConnections;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;
    std::string mName = "(no name)";
    NLogSource mLogSource;
    NLog::LOG_CATEGORY mLogCategory = NLog::LOG_COMM;
};

} // namespace NUtils
