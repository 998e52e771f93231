#pragma once

#include "dcs/NDcsIo.h"
#include "dcs/NDcsPeerWatch.h"
#include "utils/NTcpServer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The TCP server of a DCS link. A link talks to one peer at a time, and every peer
// gets a stream pair of its own, so that nothing one peer sent or was sent reaches
// another. The session sees the pair of the peer it serves now, which is the one the
// server was built with until the first peer comes. How a peer earns the place
// depends on who opens the exchanges:
//
// The tracer, as the device of a laboratory host, speaks first, and a real host
// sends nothing before it is asked. So a peer proves itself only by answering a
// frame of the tracer's on its own connection; what a peer sends unasked proves
// nothing, a frame whose CRC checks among it, and goes. The proven peer keeps the
// link while its connection lives (TCP keepalive ends a dead one; a peer that calls
// again from its address takes its place, unproven until it answers). While no peer
// is proven, the frame that opens an exchange is offered to the newest one; one that
// does not answer within the link layer's waits is closed, and the next newest of
// those that were there when the tracer began to ask is asked. At most MAX_PEERS are
// kept: beyond them the oldest unproven one goes.
//
// A device of the tracer as its host speaks first. A client that calls while another
// one is served is refused at once while that one is at work (it sent a frame whose
// CRC checked, and that the session took, within the limit of NDcsPeerWatch). When
// the served peer is idle, the client waits as a newcomer: once it has shown a frame
// whose CRC checks, it is served in the idle peer's place; a newcomer that shows none
// within NEWCOMER_LIMIT_MS is dropped, and the idle peer keeps its link.
class NDcsTcpServer final : public NUtils::NTcpServer {
public:
    // Who opens the exchanges of the link.
    enum class Opener {
        TRACER,
        PEER,
    };

    static constexpr const char* CONNECTION_NAME = "DcsTcpServer";
    // A host or device that calls sends its first frame within one step of an
    // exchange: a newcomer that has shown none by then is taken for a guest.
    static constexpr int64_t NEWCOMER_LIMIT_MS = 10000;
    // Peers kept at once where the tracer opens the exchanges: the host, the host
    // again from another address before its old connection is found dead, and room
    // for strangers beside them.
    static constexpr size_t MAX_PEERS = 8;

    NDcsTcpServer(std::string host, std::string port, Opener opener, std::shared_ptr<NUtils::NInputStream> input,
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

    // Where the tracer opens the exchanges, as NDcsIo says; elsewhere the peer served
    // is the one asked, and nobody is a stranger.
    NDcsIo::StreamPair StreamsToAsk();
    void NoteAnswered(const NUtils::NInputStream& input);
    NDcsIo::StreamPair PassOver(const NUtils::NInputStream& input);
    bool IsStranger(const NUtils::NInputStream& input) const;
    // No peer is connected with this input.
    bool HasLeft(const NUtils::NInputStream& input) const;
    // A peer that answered the tracer is connected.
    bool HasProvenPeer() const;

    // A peer is connected.
    bool HasConnection() const { return CountOpenConnections() > 0; }
    // Clients turned away: at once, as newcomers that showed no frame in time, or
    // closed unproven (too many, or no answer).
    size_t CountRefused() const;
    // Peers dropped, idle, for a newcomer that showed a frame.
    size_t CountDropped() const;
    // A peer waits beside the one served.
    bool HasNewcomer() const;
    // Connected peers kept, the one served among them.
    size_t CountPeers() const;

private:
    struct Peer {
        std::weak_ptr<NUtils::NTcpConnection> mConnection;
        NDcsIo::StreamPair mStreams;
        std::string mAddress;
        // Its place in the order of arrival, from 1.
        uint64_t mArrival = 0;
        int64_t mSinceMs = 0;
        // It answered a frame of the tracer.
        bool mProven = false;
        // While it is not served: what becomes of its bytes.
        std::unique_ptr<NDcsNewcomerWatch> mWatch;

        bool IsOpen() const;
        void Close() const;
    };
    using PeerPtr = std::shared_ptr<Peer>;

    void OnPass() override;
    // Under mStreamsLock from here on.
    // Forgets the peers that have gone and gives their place as each rule says.
    void Settle();
    // The peer rule: the newcomer is served when the served peer has gone, or has been
    // idle while the newcomer showed a frame; dropped past its limit.
    void SettleNewcomer();
    std::shared_ptr<NUtils::NTcpConnection> Keep(const PeerPtr& peer, int socket);
    std::shared_ptr<NUtils::NTcpConnection> AdmitOrRefuse(const PeerPtr& peer, int socket);
    std::shared_ptr<NUtils::NTcpConnection> Connect(const PeerPtr& peer, int socket);
    // The peer of the streams is served from now on; one served before that is still
    // connected is heard no more.
    void Serve(const PeerPtr& peer);
    // Closes the peer and forgets it. The peer is no reference into mPeers, which
    // this changes.
    void Drop(const PeerPtr& peer, const char* why);
    void Forget(const PeerPtr& peer);
    // The connected peer whose input this is, or null.
    PeerPtr Find(const NUtils::NInputStream& input) const;
    // The peer rule's newcomer, or null.
    PeerPtr Newcomer() const;

    const Opener mOpener;
    mutable std::mutex mStreamsLock;
    std::shared_ptr<NUtils::NInputStream> mInputStream;
    std::shared_ptr<NUtils::NOutputStream> mOutputStream;
    std::vector<NObserver*> mInputObservers;
    // The input streams of the peers served so far, as long as anyone holds them.
    std::vector<std::weak_ptr<NUtils::NInputStream>> mPastInputs;
    // The connected peers, oldest first: the one served and those waiting.
    std::vector<PeerPtr> mPeers;
    // The peer served now, which may have gone, and how long it has been idle.
    PeerPtr mServed;
    std::unique_ptr<NDcsPeerWatch> mServedWatch;
    uint64_t mArrivals = 0;
    // The newest arrival when the tracer last began to ask: one that came later waits
    // for the next request rather than push the others back.
    uint64_t mAskedUpTo = 0;
    size_t mRefused = 0;
    size_t mDropped = 0;
    // The peers' connections go once the accept thread has ended, before the watches
    // and the streams above.
    NWorker mWorker{*this, [this] { Close(); }};
};
