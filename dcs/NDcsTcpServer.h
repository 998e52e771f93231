#pragma once

#include "dcs/NDcsIo.h"
#include "dcs/NDcsPeerWatch.h"
#include "utils/NTcpServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The TCP server of a DCS link. A link talks to one peer. A client that calls while
// another one is served is refused at once while that one is at work (it sent a frame
// whose CRC checked, and that the session took, within the limit of NDcsPeerWatch).
// When the served peer is idle, the client waits as a newcomer: once it has shown a
// frame whose CRC checks, it is served in the idle peer's place; a newcomer that shows
// none within NEWCOMER_LIMIT_MS is dropped, and the idle peer keeps its link. So a
// guest that holds a connection, or sends bytes that only look like frames, cannot
// keep the host out, and the host keeps its link between jobs against a guest that
// shows no frame. Every peer gets a stream pair of its own, so that nothing one peer
// sent or was sent reaches the next. The session sees the pair of the peer it serves
// now, which is the one the server was built with until the first peer comes.
class NDcsTcpServer final : public NUtils::NTcpServer {
public:
    static constexpr const char* CONNECTION_NAME = "DcsTcpServer";
    // A host or device that calls sends its first frame within one step of an
    // exchange: a newcomer that has shown none by then is taken for a guest.
    static constexpr int64_t NEWCOMER_LIMIT_MS = 10000;

    NDcsTcpServer(std::string host, std::string port, std::shared_ptr<NUtils::NInputStream> input,
                  std::shared_ptr<NUtils::NOutputStream> output);

    std::shared_ptr<NUtils::NTcpConnection> CreateNewConnection(int socket) override;

    NDcsIo::StreamPair GetStreams() const;
    std::shared_ptr<NUtils::NInputStream> GetInputStream() const { return GetStreams().first; }
    std::shared_ptr<NUtils::NOutputStream> GetOutputStream() const { return GetStreams().second; }

    // The observer hears the input of the peer served now and of every later one.
    void AddInputObserver(NObserver* observer);
    void RemoveInputObserver(NObserver* observer);

    // The session took a frame whose CRC checked from the peer whose input this is.
    void NoteCheckedFrame(const NUtils::NInputStream& input);

    // A peer is connected.
    bool HasConnection() const { return CountOpenConnections() > 0; }
    // Clients turned away because another peer was served: at once, or as newcomers
    // that showed no frame in time.
    size_t CountRefused() const;
    // Peers dropped, idle, for a newcomer that showed a frame.
    size_t CountDropped() const;
    // A newcomer waits to show a frame or to take the place.
    bool HasNewcomer() const;

private:
    // A client that called while an idle peer was served.
    struct Newcomer {
        std::weak_ptr<NUtils::NTcpConnection> mConnection;
        std::shared_ptr<NUtils::NInputStream> mInput;
        std::shared_ptr<NUtils::NOutputStream> mOutput;
        std::unique_ptr<NDcsNewcomerWatch> mWatch;
        std::string mAddress;
        int64_t mSinceMs = 0;
    };

    void OnPass() override;
    // Under mStreamsLock: the newcomer is served when the served peer has gone, or
    // has been idle while the newcomer showed a frame; dropped past its limit.
    void SettleNewcomer();
    // Under mStreamsLock: the peer of the streams is served from now on.
    void Serve(const std::shared_ptr<NUtils::NTcpConnection>& connection,
               const std::shared_ptr<NUtils::NInputStream>& input,
               const std::shared_ptr<NUtils::NOutputStream>& output, const std::string& address);
    void DropNewcomer(const char* why);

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
    std::unique_ptr<Newcomer> mNewcomer;
    size_t mRefused = 0;
    size_t mDropped = 0;
    // The peers' connections go once the accept thread has ended, before the watch
    // and the streams above.
    NWorker mWorker{*this, [this] { Close(); }};
};
