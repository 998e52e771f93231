#pragma once

#include "dcs/NDcsIo.h"
#include "dcs/NDcsPeerWatch.h"
#include "utils/NTcpServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The TCP server of a DCS link. A link talks to one peer: a client that connects
// while another one is served is refused, unless the one served has been idle for the
// limit of NDcsPeerWatch; then that one is dropped and the newcomer served, so that a
// guest that holds the connection without a frame cannot keep the host out. Every
// peer gets a stream pair of its own, so that nothing one peer sent or was sent
// reaches the next. The session sees the pair of the peer it serves now, which is the
// one the server was built with until the first peer comes.
class NDcsTcpServer final : public NUtils::NTcpServer {
public:
    static constexpr const char* CONNECTION_NAME = "DcsTcpServer";

    NDcsTcpServer(std::string host, std::string port, std::shared_ptr<NUtils::NInputStream> input,
                  std::shared_ptr<NUtils::NOutputStream> output);

    std::shared_ptr<NUtils::NTcpConnection> CreateNewConnection(int socket) override;

    NDcsIo::StreamPair GetStreams() const;
    std::shared_ptr<NUtils::NInputStream> GetInputStream() const { return GetStreams().first; }
    std::shared_ptr<NUtils::NOutputStream> GetOutputStream() const { return GetStreams().second; }

    // The observer hears the input of the peer served now and of every later one.
    void AddInputObserver(NObserver* observer);
    void RemoveInputObserver(NObserver* observer);

    // A peer is connected.
    bool HasConnection() const { return CountOpenConnections() > 0; }
    // Clients turned away because another peer was connected.
    size_t CountRefused() const;
    // Peers dropped, idle, for a client that came after them.
    size_t CountDropped() const;

private:
    mutable std::mutex mStreamsLock;
    std::shared_ptr<NUtils::NInputStream> mInputStream;
    std::shared_ptr<NUtils::NOutputStream> mOutputStream;
    std::vector<NObserver*> mInputObservers;
    // The input streams of the peers served so far, as long as anyone holds them.
    std::vector<std::weak_ptr<NUtils::NInputStream>> mPastInputs;
    // The peer served now and how long it has been idle.
    std::weak_ptr<NUtils::NTcpConnection> mServed;
    std::unique_ptr<NDcsPeerWatch> mServedWatch;
    std::string mServedAddress;
    size_t mRefused = 0;
    size_t mDropped = 0;
    // The peers' connections go once the accept thread has ended, before the watch
    // and the streams above.
    NWorker mWorker{*this, [this] { Close(); }};
};
