#include "dcs/NDcsTcpServer.h"

#include "dcs/NDcsElement.h"

#include "utils/NSocketAddress.h"
#include "utils/NThread.h"

#include <algorithm>
#include <sys/socket.h>

namespace {

std::string PeerAddress(int socket)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0 ? NUtils::NSocketAddress::ToText(peer)
                                                                                  : std::string("(unknown)");
}

} // namespace

NDcsTcpServer::NDcsTcpServer(std::string host, std::string port, std::shared_ptr<NUtils::NInputStream> input,
                             std::shared_ptr<NUtils::NOutputStream> output)
    : NTcpServer(std::move(host), std::move(port), "Dcs_Tcp_Server"),
      mInputStream(std::move(input)),
      mOutputStream(std::move(output))
{
}

std::shared_ptr<NUtils::NTcpConnection> NDcsTcpServer::CreateNewConnection(int socket)
{
    const std::string address = PeerAddress(socket);
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    SettleNewcomer();
    auto input = std::make_shared<NUtils::NInputStream>();
    auto output = std::make_shared<NUtils::NOutputStream>();
    // A peer from the same address was closed just before; one from another is served.
    const std::shared_ptr<NUtils::NTcpConnection> served = mServed.lock();
    if (!served || served->IsClosed()) {
        auto connection = std::make_shared<NUtils::NTcpConnection>(socket, input, output, CONNECTION_NAME, NLog::LOG_COMM);
        Serve(connection, input, output, address);
        return connection;
    }
    const bool waiting = mNewcomer && mNewcomer->mWatch->HasShownCheckedFrame();
    if (!mServedWatch->IsIdle() || waiting) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Client refused on socket #%d: %s is connected",
                  socket, mServedAddress.c_str());
        NDcsElement::Echo("DCS TCP server refuses a second client");
        ++mRefused;
        return nullptr;
    }
    if (mNewcomer) {
        // One that has shown nothing does not hold the door against the next.
        DropNewcomer("another client came");
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2,
              "%s waits to show a frame: %s, served, has been idle for %lld ms", address.c_str(),
              mServedAddress.c_str(), static_cast<long long>(mServedWatch->QuietMs()));
    auto newcomer = std::make_unique<Newcomer>();
    newcomer->mInput = input;
    newcomer->mOutput = output;
    newcomer->mAddress = address;
    newcomer->mSinceMs = NThread::GetTickMs();
    // Watched before its first byte can arrive; the accept thread settles it once it
    // has shown a frame.
    newcomer->mWatch = std::make_unique<NDcsNewcomerWatch>(input, [this] { Wake(); });
    auto connection = std::make_shared<NUtils::NTcpConnection>(socket, input, output, CONNECTION_NAME, NLog::LOG_COMM);
    newcomer->mConnection = connection;
    mNewcomer = std::move(newcomer);
    return connection;
}

void NDcsTcpServer::OnPass()
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    SettleNewcomer();
}

void NDcsTcpServer::SettleNewcomer()
{
    if (!mNewcomer) {
        return;
    }
    const std::shared_ptr<NUtils::NTcpConnection> connection = mNewcomer->mConnection.lock();
    if (!connection || connection->IsClosed()) {
        mNewcomer.reset();
        return;
    }
    const std::shared_ptr<NUtils::NTcpConnection> served = mServed.lock();
    const bool servedGone = !served || served->IsClosed();
    const bool shown = mNewcomer->mWatch->HasShownCheckedFrame();
    if (servedGone || (shown && mServedWatch->IsIdle())) {
        if (!servedGone) {
            NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2,
                      "%s dropped, idle for %lld ms: %s showed a frame and is served instead", mServedAddress.c_str(),
                      static_cast<long long>(mServedWatch->QuietMs()), mNewcomer->mAddress.c_str());
            NDcsElement::Echo("DCS TCP server drops an idle peer for a new client");
            // Its thread closes it within a pass; nothing more of it reaches the new streams.
            served->StopRequested();
            ++mDropped;
        }
        const std::unique_ptr<Newcomer> newcomer = std::move(mNewcomer);
        // Its own watch goes first: from now on the session takes its bytes.
        newcomer->mWatch.reset();
        Serve(connection, newcomer->mInput, newcomer->mOutput, newcomer->mAddress);
        return;
    }
    if (NThread::GetTickMs() - mNewcomer->mSinceMs > NEWCOMER_LIMIT_MS) {
        DropNewcomer(shown ? "the served peer is at work" : "it showed no frame");
    }
}

void NDcsTcpServer::DropNewcomer(const char* why)
{
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Client %s dropped: %s", mNewcomer->mAddress.c_str(), why);
    if (const std::shared_ptr<NUtils::NTcpConnection> connection = mNewcomer->mConnection.lock()) {
        connection->StopRequested();
    }
    ++mRefused;
    mNewcomer.reset();
}

void NDcsTcpServer::Serve(const std::shared_ptr<NUtils::NTcpConnection>& connection,
                          const std::shared_ptr<NUtils::NInputStream>& input,
                          const std::shared_ptr<NUtils::NOutputStream>& output, const std::string& address)
{
    // Observers are attached under the lock, so that one leaving meanwhile cannot stay
    // on the new stream.
    mServedWatch = std::make_unique<NDcsPeerWatch>();
    for (NObserver* observer : mInputObservers) {
        NDcsIo::AttachToStream(*input, observer);
    }
    mInputStream = input;
    mOutputStream = output;
    mPastInputs.erase(std::remove_if(mPastInputs.begin(), mPastInputs.end(),
                                     [](const std::weak_ptr<NUtils::NInputStream>& past) { return past.expired(); }),
                      mPastInputs.end());
    mPastInputs.push_back(input);
    mServed = connection;
    mServedAddress = address;
}

void NDcsTcpServer::NoteCheckedFrame(const NUtils::NInputStream& input)
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    if (mServedWatch && &input == mInputStream.get()) {
        mServedWatch->NoteCheckedFrame();
    }
}

bool NDcsTcpServer::HasNewcomer() const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return mNewcomer != nullptr;
}

NDcsIo::StreamPair NDcsTcpServer::GetStreams() const
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    return {mInputStream, mOutputStream};
}

void NDcsTcpServer::AddInputObserver(NObserver* observer)
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    mInputObservers.push_back(observer);
    NDcsIo::AttachToStream(*mInputStream, observer);
}

void NDcsTcpServer::RemoveInputObserver(NObserver* observer)
{
    const std::lock_guard<std::mutex> hold(mStreamsLock);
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
