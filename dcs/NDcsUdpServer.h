#pragma once

#include "utils/NUdpServer.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

// The discovery server. A device that looks for a host sends it a DCS packet with
// REQ=CON and the IP address and TCP port it listens on. Every sender gets a
// connection with a stream pair of its own; only a valid request whose IP record
// names the sender itself and whose PORT is a port number reaches the server's input
// stream, which the device-link listener observes. At most MAX_SENDERS senders get
// a connection; while as many are live, a newcomer's request is checked and passed on
// at once, on the server's thread, without one: a connection for each newcomer would
// cost a thread each, and a flood of newcomers would overflow the socket meanwhile.
class NDcsUdpServer final : public NUtils::NUdpServer {
public:
    static constexpr const char* DISCOVERY_PORT = "33511";
    static constexpr size_t MAX_SENDERS = 10;
    // No request comes near this; a sender's bytes beyond it without a frame end go.
    static constexpr size_t MAX_REQUEST_BYTES = 4096;

    // Neither opens a socket nor starts the thread.
    NDcsUdpServer(const std::string& address, const std::string& port);

    std::shared_ptr<NUtils::NUdpConnection> CreateNewConnection(int socket, sockaddr_in peer) override;

    const std::shared_ptr<NUtils::NInputStream>& GetInputStream() const { return mInputStream; }
    const std::shared_ptr<NUtils::NOutputStream>& GetOutputStream() const { return mOutputStream; }

    // Requests refused because they were not valid or did not name their sender.
    size_t CountRefused() const;
    // A request as the server lets it through: a valid packet with REQ=CON, an IP
    // record equal to the sender's address and a PORT of 1 to 65535.
    static bool IsAcceptableRequest(const std::string& frame, const std::string& senderAddress);

    std::shared_ptr<NUtils::NInputStream> mInputStream;
    std::shared_ptr<NUtils::NOutputStream> mOutputStream;

private:
    bool TakeWithoutConnection(const sockaddr_in& sender, const std::string& text) override;

    std::shared_ptr<std::atomic<size_t>> mRefused = std::make_shared<std::atomic<size_t>>(0);
    // The senders' connections go once the server thread has ended, before the
    // streams above.
    NWorker mWorker{*this, [this] { Shutdown(); }};
};
