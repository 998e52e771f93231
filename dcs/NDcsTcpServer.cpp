#include "dcs/NDcsTcpServer.h"

#include "dcs/NDcsElement.h"

#include "utils/NSocketAddress.h"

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
    // A peer from the same address was closed just before; one from another is served.
    const std::shared_ptr<NUtils::NTcpConnection> served = mServed.lock();
    if (served && !served->IsClosed()) {
        const int64_t quietMs = mServedWatch->QuietMs();
        if (!mServedWatch->IsIdle()) {
            NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Client refused on socket #%d: %s is connected",
                      socket, mServedAddress.c_str());
            NDcsElement::Echo("DCS TCP server refuses a second client");
            ++mRefused;
            return nullptr;
        }
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "%s dropped, idle for %lld ms: %s is served instead",
                  mServedAddress.c_str(), static_cast<long long>(quietMs), address.c_str());
        NDcsElement::Echo("DCS TCP server drops an idle peer for a new client");
        // Its thread closes it within a pass; nothing more of it reaches the new streams.
        served->StopRequested();
        ++mDropped;
    }
    // Observers are attached before the peer's first byte can arrive, and under the
    // lock, so that one leaving meanwhile cannot stay on the new stream. The watch comes
    // first, so that it hears a frame end before a session takes the bytes.
    auto input = std::make_shared<NUtils::NInputStream>();
    auto output = std::make_shared<NUtils::NOutputStream>();
    mServedWatch = std::make_unique<NDcsPeerWatch>(input, output);
    for (NObserver* observer : mInputObservers) {
        NDcsIo::AttachToStream(*input, observer);
    }
    mInputStream = input;
    mOutputStream = output;
    mPastInputs.erase(std::remove_if(mPastInputs.begin(), mPastInputs.end(),
                                     [](const std::weak_ptr<NUtils::NInputStream>& past) { return past.expired(); }),
                      mPastInputs.end());
    mPastInputs.push_back(input);
    auto connection = std::make_shared<NUtils::NTcpConnection>(socket, input, output, CONNECTION_NAME, NLog::LOG_COMM);
    mServed = connection;
    mServedAddress = address;
    return connection;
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
