#include "dcs/NDcsTcpServer.h"

#include "dcs/NDcsElement.h"

#include <algorithm>

NDcsTcpServer::NDcsTcpServer(std::string host, std::string port, std::shared_ptr<NUtils::NInputStream> input,
                             std::shared_ptr<NUtils::NOutputStream> output)
    : NTcpServer(std::move(host), std::move(port), "Dcs_Tcp_Server"),
      mInputStream(std::move(input)),
      mOutputStream(std::move(output))
{
}

NDcsTcpServer::~NDcsTcpServer()
{
    // The accept thread calls CreateNewConnection: it stops before this object goes.
    Shutdown();
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    mOutputStream.reset();
    mInputStream.reset();
}

std::shared_ptr<NUtils::NTcpConnection> NDcsTcpServer::CreateNewConnection(int socket)
{
    std::string served;
    {
        // Closed connections were removed just before; any left is a peer still served.
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        for (const auto& entry : mConnections) {
            if (entry.second && !entry.second->IsClosed()) {
                served = entry.first;
                break;
            }
        }
    }
    const std::lock_guard<std::mutex> hold(mStreamsLock);
    if (!served.empty()) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Client refused on socket #%d: %s is connected",
                  socket, served.c_str());
        NDcsElement::Echo("DCS TCP server refuses a second client");
        ++mRefused;
        return nullptr;
    }
    // Observers are attached before the peer's first byte can arrive, and under the
    // lock, so that one leaving meanwhile cannot stay on the new stream.
    auto input = std::make_shared<NUtils::NInputStream>();
    auto output = std::make_shared<NUtils::NOutputStream>();
    for (NObserver* observer : mInputObservers) {
        NDcsIo::AttachToStream(*input, observer);
    }
    mInputStream = input;
    mOutputStream = output;
    mPastInputs.erase(std::remove_if(mPastInputs.begin(), mPastInputs.end(),
                                     [](const std::weak_ptr<NUtils::NInputStream>& past) { return past.expired(); }),
                      mPastInputs.end());
    mPastInputs.push_back(input);
    return std::make_shared<NUtils::NTcpConnection>(socket, input, output, CONNECTION_NAME, NLog::LOG_COMM);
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
