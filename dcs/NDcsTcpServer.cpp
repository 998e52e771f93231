/*
 * Accepts TCP peers, keeps their records in order of arrival and decides whose stream pair the
 * session sees. Arrivals and the passes of the accept thread clear out closed peers through
 * Settle, while the session reports answers, checked frames and silence. A change of the served
 * peer goes through Serve, which moves the observers and replaces both streams and the idle watch
 * together. The accept thread and the session share this state under mStreamsLock. That mutex is
 * not recursive, so a helper that runs under it must not call a public method that takes it.
 */
#include "dcs/NDcsTcpServer.h"

#include "dcs/NDcsElement.h"

#include "utils/NSocketAddress.h"
#include "utils/NThread.h"

#include <algorithm>
#include <sys/socket.h>

namespace {

// The peer may have gone by the time it is looked up, so a failing getpeername gives a substitute
// text for the log instead of an error.
std::string PeerAddress(int socket)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0 ? NUtils::NSocketAddress::ToText(peer)
                                                                                  : std::string("(unknown)");
}

} // namespace

// The connection is held weakly, so a record in mPeers does not keep it alive. One that has been
// destroyed counts as closed, just like one that reports it.
bool NDcsTcpServer::Peer::IsOpen() const
{
    const std::shared_ptr<NUtils::NTcpConnection> connection = mConnection.lock();
    return connection && !connection->IsClosed();
}

// This only requests the stop, and IsOpen may stay true for a moment. Callers therefore also take
// the peer out of mPeers instead of waiting for Settle to find it closed.
void NDcsTcpServer::Peer::Close() const
{
    if (const std::shared_ptr<NUtils::NTcpConnection> connection = mConnection.lock()) {
        connection->StopRequested();
    }
}

NDcsTcpServer::NDcsTcpServer(std::string host, std::string port, Opener opener,
                             std::shared_ptr<NUtils::NInputStream> input, std::shared_ptr<NUtils::NOutputStream> output)
    : NTcpServer(std::move(host), std::move(port), "Dcs_Tcp_Server"),
      mOpener(opener),
      mInputStream(std::move(input)),
      mOutputStream(std::move(output))
{
}

std::shared_ptr<NUtils::NTcpConnection> NDcsTcpServer::CreateNewConnection(int socket)
{
    auto peer = std::make_shared<Peer>();
    peer->mStreams = {std::make_shared<NUtils::NInputStream>(), std::make_shared<NUtils::NOutputStream>()};
    peer->mAddress = PeerAddress(socket);
    peer->mSinceMs = NThread::GetTickMs();
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    // Settled before the new peer is judged, so that one already waiting takes a vacant place
    // first. The arrival number that follows is spent even on a peer that is then refused, so
    // numbers rise but may have gaps.
    Settle();
    peer->mArrival = ++mArrivals;
    return mOpener == Opener::TRACER ? Keep(peer, socket) : AdmitOrRefuse(peer, socket);
}

// Appending keeps mPeers in order of arrival. Keep finds the oldest from the front, and
// StreamsToAsk and PassOver find the newest from the back.
std::shared_ptr<NUtils::NTcpConnection> NDcsTcpServer::Connect(const PeerPtr& peer, int socket)
{
    auto connection = std::make_shared<NUtils::NTcpConnection>(socket, peer->mStreams.first, peer->mStreams.second,
                                                               CONNECTION_NAME, NLog::LOG_COMM, mClientLines);
    peer->mConnection = connection;
    mPeers.push_back(peer);
    return connection;
}

std::shared_ptr<NUtils::NTcpConnection> NDcsTcpServer::Keep(const PeerPtr& peer, int socket)
{
    // Watched before its first byte can arrive: nothing it sends before it is asked is
    // an answer.
    peer->mWatch = std::make_unique<NDcsNewcomerWatch>(peer->mStreams.first, NDcsNewcomerWatch::Waits::TO_BE_ASKED,
                                                       nullptr);
    auto connection = Connect(peer, socket);
    mClientLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "%s waits to be asked", peer->mAddress.c_str());
    // While the served peer is connected the new one only waits, even if the served one is
    // unproven. StreamsToAsk hands over the place at the start of an exchange, not in the middle
    // of one.
    if (!mServed || !mServed->IsOpen()) {
        Serve(peer);
    }
    // With a limit of 8, a ninth peer makes one too many, and the oldest that is neither proven
    // nor served goes. The served peer is spared even when unproven, since an exchange with it may
    // be under way. Without a candidate the break ends a loop that could not shrink the list.
    while (mPeers.size() > MAX_PEERS) {
        const auto oldest = std::find_if(mPeers.begin(), mPeers.end(),
                                         [this](const PeerPtr& kept) { return !kept->mProven && kept != mServed; });
        if (oldest == mPeers.end()) {
            break;
        }
        const PeerPtr victim = *oldest;
        Drop(victim, "too many peers wait to be asked");
    }
    return connection;
}

std::shared_ptr<NUtils::NTcpConnection> NDcsTcpServer::AdmitOrRefuse(const PeerPtr& peer, int socket)
{
    // A peer from the same address was closed just before; one from another is served.
    if (!mServed || !mServed->IsOpen()) {
        auto connection = Connect(peer, socket);
        Serve(peer);
        return connection;
    }
    const PeerPtr waiting = Newcomer();
    // A client is refused when the served peer is at work, or when that peer is idle but the one
    // waiting has already shown its frame and is next in line. Serve creates mServedWatch whenever
    // it sets mServed, so the watch exists here.
    if (!mServedWatch->IsIdle() || (waiting && waiting->mWatch->HasShownCheckedFrame())) {
        mClientLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Client refused on socket #%d: %s is connected",
                          socket, mServed->mAddress.c_str());
        NDcsElement::Echo("DCS TCP server refuses a second client");
        ++mRefused;
        return nullptr;
    }
    if (waiting) {
        // One that has shown nothing does not hold the door against the next.
        Drop(waiting, "another client came");
    }
    mClientLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2,
                      "%s waits to show a frame: %s, served, has been idle for %lld ms", peer->mAddress.c_str(),
                      mServed->mAddress.c_str(), static_cast<long long>(mServedWatch->QuietMs()));
    // Watched before its first byte can arrive; the accept thread settles it once it
    // has shown a frame.
    peer->mWatch = std::make_unique<NDcsNewcomerWatch>(
        peer->mStreams.first, NDcsNewcomerWatch::Waits::FOR_A_CHECKED_FRAME, [this] { Wake(); });
    return Connect(peer, socket);
}

// A newcomer's watch wakes the accept thread, and the change of peers is made here, outside the
// watch's callback. Made inside it, Serve would destroy the very watch that is calling. The passes
// also enforce the newcomer's time limit when no client calls.
void NDcsTcpServer::OnPass()
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    Settle();
}

void NDcsTcpServer::Settle()
{
    mPeers.erase(std::remove_if(mPeers.begin(), mPeers.end(), [](const PeerPtr& peer) { return !peer->IsOpen(); }),
                 mPeers.end());
    if (mOpener == Opener::PEER) {
        SettleNewcomer();
        return;
    }
    // Closed peers were removed above, so the back is the newest one left. With no successor,
    // mServed goes on pointing at the closed peer and the session keeps its streams, which is why
    // users of mServed test IsOpen as well.
    if ((!mServed || !mServed->IsOpen()) && !mPeers.empty()) {
        Serve(mPeers.back());
    }
}

void NDcsTcpServer::SettleNewcomer()
{
    const PeerPtr newcomer = Newcomer();
    if (!newcomer) {
        return;
    }
    const bool servedGone = !mServed || !mServed->IsOpen();
    const bool shown = newcomer->mWatch->HasShownCheckedFrame();
    // A vacant place goes to the newcomer even if it has shown nothing. A place that is still held
    // changes hands only when both conditions meet: a frame shown and an idle holder.
    if (servedGone || (shown && mServedWatch->IsIdle())) {
        if (!servedGone) {
            NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2,
                      "%s dropped, idle for %lld ms: %s showed a frame and is served instead",
                      mServed->mAddress.c_str(), static_cast<long long>(mServedWatch->QuietMs()),
                      newcomer->mAddress.c_str());
            NDcsElement::Echo("DCS TCP server drops an idle peer for a new client");
            // Its thread closes it within a pass; nothing more of it reaches the new streams.
            mServed->Close();
            // Removed before Serve changes mServed. Left in the list, the old peer would no longer
            // equal mServed, and Newcomer could return it as the one waiting.
            Forget(mServed);
            ++mDropped;
        }
        Serve(newcomer);
        return;
    }
    // The comparison is strict: at 10000 ms the newcomer stays, at 10001 ms it goes. One that did
    // show a frame can also end here, when the served peer took up work again before the exchange
    // could be made.
    if (NThread::GetTickMs() - newcomer->mSinceMs > NEWCOMER_LIMIT_MS) {
        Drop(newcomer, shown ? "the served peer is at work" : "it showed no frame");
    }
}

// Forgetting the peer at once makes Find miss it, so HasLeft is true before its connection has
// actually ended. mServed is not cleared, so when the served peer is dropped it remains there
// until Serve names another.
void NDcsTcpServer::Drop(const PeerPtr& peer, const char* why)
{
    mClientLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Client %s dropped: %s", peer->mAddress.c_str(),
                      why);
    peer->Close();
    Forget(peer);
    ++mRefused;
}

void NDcsTcpServer::Forget(const PeerPtr& peer)
{
    mPeers.erase(std::remove(mPeers.begin(), mPeers.end(), peer), mPeers.end());
}

void NDcsTcpServer::Serve(const PeerPtr& peer)
{
    // Serving the same peer again would start its idle time afresh and attach the observers a
    // second time.
    if (peer == mServed) {
        return;
    }
    // Observers are attached and detached under the lock, so that one leaving
    // meanwhile cannot stay on a stream.
    if (mServed && mServed->IsOpen()) {
        for (NObserver* observer : mInputObservers) {
            NDcsIo::DetachFromStream(*mServed->mStreams.first, observer);
        }
        // Displaced but still connected, it is a waiting peer again and gets a watch back, since
        // the session no longer takes its bytes.
        mServed->mWatch = std::make_unique<NDcsNewcomerWatch>(mServed->mStreams.first,
                                                              NDcsNewcomerWatch::Waits::TO_BE_ASKED, nullptr);
    }
    // Its own watch goes first: from now on the session takes its bytes.
    peer->mWatch.reset();
    mServedWatch = std::make_unique<NDcsPeerWatch>();
    for (NObserver* observer : mInputObservers) {
        NDcsIo::AttachToStream(*peer->mStreams.first, observer);
    }
    mInputStream = peer->mStreams.first;
    mOutputStream = peer->mStreams.second;
    // Entries whose stream is gone are cleared at each change, so the list does not grow with
    // every peer that ever called. The weak pointers keep no stream alive.
    mPastInputs.erase(std::remove_if(mPastInputs.begin(), mPastInputs.end(),
                                     [](const std::weak_ptr<NUtils::NInputStream>& past) { return past.expired(); }),
                      mPastInputs.end());
    mPastInputs.push_back(peer->mStreams.first);
    mServed = peer;
}

// A peer is known by the identity of its input stream, so a caller can ask about one that is no
// longer served. A closed peer is not found, even while its record awaits the next Settle.
NDcsTcpServer::PeerPtr NDcsTcpServer::Find(const NUtils::NInputStream& input) const
{
    for (const PeerPtr& peer : mPeers) {
        if (peer->mStreams.first.get() == &input && peer->IsOpen()) {
            return peer;
        }
    }
    return nullptr;
}

// AdmitOrRefuse drops a waiting client before it connects another, so under the peer rule the
// first match is the one meant.
NDcsTcpServer::PeerPtr NDcsTcpServer::Newcomer() const
{
    for (const PeerPtr& peer : mPeers) {
        if (peer != mServed) {
            return peer;
        }
    }
    return nullptr;
}

NDcsIo::StreamPair NDcsTcpServer::StreamsToAsk()
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    Settle();
    if (mOpener == Opener::TRACER) {
        // Marks who takes part in this request. With arrivals 1, 2 and 3 connected and none
        // proven, the mark is 3 and peer 3 is asked; a peer 4 that comes meanwhile is passed over
        // until the next request, which then begins with it.
        mAskedUpTo = mArrivals;
        const bool proven = mServed && mServed->IsOpen() && mServed->mProven;
        if (!proven && !mPeers.empty() && mPeers.back() != mServed) {
            Serve(mPeers.back());
        }
    }
    return {mInputStream, mOutputStream};
}

void NDcsTcpServer::NoteAnswered(const NUtils::NInputStream& input)
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    const PeerPtr peer = mOpener == Opener::TRACER ? Find(input) : nullptr;
    if (!peer || peer->mProven) {
        return;
    }
    peer->mProven = true;
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "%s answered the tracer and holds the link",
              peer->mAddress.c_str());
    // The proof counts for the peer that gave it, even if another holds the place by now; the link
    // then moves to it.
    if (peer != mServed) {
        Serve(peer);
    }
}

NDcsIo::StreamPair NDcsTcpServer::PassOver(const NUtils::NInputStream& input)
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    if (mOpener != Opener::TRACER) {
        return {};
    }
    // A peer that has already gone is not found and needs no dropping; the search for the next one
    // goes on all the same.
    if (const PeerPtr peer = Find(input)) {
        // A proven host keeps its link while its connection lives.
        if (peer->mProven) {
            return {};
        }
        Drop(peer, "it did not answer the tracer");
    }
    // Goes from the newest to the oldest: once peer 3 has been dropped, 2 is tried, and 1 on the
    // call after that. Each failure removes a peer, so the round ends with an empty pair, two null
    // pointers, when nobody is left to ask.
    for (auto next = mPeers.rbegin(); next != mPeers.rend(); ++next) {
        if ((*next)->mArrival <= mAskedUpTo && !(*next)->mProven && (*next)->IsOpen()) {
            Serve(*next);
            return {mInputStream, mOutputStream};
        }
    }
    return {};
}

// An input that belongs to no connected peer is not a stranger's; HasLeft tells that case apart.
bool NDcsTcpServer::IsStranger(const NUtils::NInputStream& input) const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    const PeerPtr peer = mOpener == Opener::TRACER ? Find(input) : nullptr;
    return peer && !peer->mProven;
}

// Also true for the pair the server was built with, which belongs to no peer.
bool NDcsTcpServer::HasLeft(const NUtils::NInputStream& input) const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return Find(input) == nullptr;
}

bool NDcsTcpServer::HasProvenPeer() const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return std::any_of(mPeers.begin(), mPeers.end(),
                       [](const PeerPtr& peer) { return peer->mProven && peer->IsOpen(); });
}

void NDcsTcpServer::NoteCheckedFrame(const NUtils::NInputStream& input)
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    // The watch is null until a first peer is served. A late frame from a peer served earlier must
    // not make the present one look busy.
    if (mServedWatch && &input == mInputStream.get()) {
        mServedWatch->NoteCheckedFrame();
    }
}

bool NDcsTcpServer::HasNewcomer() const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return std::any_of(mPeers.begin(), mPeers.end(),
                       [this](const PeerPtr& peer) { return peer != mServed && peer->IsOpen(); });
}

// Closed records can stay in mPeers until the next Settle, so the open ones are counted rather
// than the size taken.
size_t NDcsTcpServer::CountPeers() const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return static_cast<size_t>(
        std::count_if(mPeers.begin(), mPeers.end(), [](const PeerPtr& peer) { return peer->IsOpen(); }));
}

NDcsIo::StreamPair NDcsTcpServer::GetStreams() const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return {mInputStream, mOutputStream};
}

void NDcsTcpServer::AddInputObserver(NObserver* observer)
{
    // Listing and attaching happen under one lock. If Serve ran between the two, the observer
    // could be attached twice to the new peer's input.
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    mInputObservers.push_back(observer);
    NDcsIo::AttachToStream(*mInputStream, observer);
}

void NDcsTcpServer::RemoveInputObserver(NObserver* observer)
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    // Removes every entry of this observer, so one that was added twice is gone from the list
    // after a single call.
    for (auto entry = mInputObservers.begin(); entry != mInputObservers.end();) {
        entry = *entry == observer ? mInputObservers.erase(entry) : entry + 1;
    }
    NDcsIo::DetachFromStream(*mInputStream, observer);
    // Whoever still holds the stream of an earlier peer must not reach a gone observer.
    for (const auto& past : mPastInputs) {
        if (const auto stream = past.lock()) {
            NDcsIo::DetachFromStream(*stream, observer);
        }
    }
}

size_t NDcsTcpServer::CountRefused() const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return mRefused;
}

size_t NDcsTcpServer::CountDropped() const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return mDropped;
}
