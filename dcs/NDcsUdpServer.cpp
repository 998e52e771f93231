#include "dcs/NDcsUdpServer.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsPacket.h"
#include "utils/NObserver.h"
#include "utils/NSocketAddress.h"
#include "utils/NStreamLock.h"
#include "utils/NWException.h"

#include <algorithm>

namespace {

// The connection of one sender. Its datagrams land in a stream of its own, which it
// watches itself: each complete frame that is an acceptable request is passed on to
// the server's input stream, anything else is dropped.
class DiscoveryConnection final : public NUtils::NUdpConnection, public NObserver {
public:
    DiscoveryConnection(int socket, sockaddr_in peer, std::shared_ptr<NUtils::NInputStream> shared,
                        std::shared_ptr<std::atomic<size_t>> refused)
        : NUdpConnection(socket, peer, std::make_shared<NUtils::NInputStream>(),
                         std::make_shared<NUtils::NOutputStream>(), "DcsUdpServer", NLog::LOG_COMM),
          mShared(std::move(shared)),
          mRefused(std::move(refused)),
          mSender(NUtils::NSocketAddress::ToText(peer))
    {
        const NUtils::NStreamLock hold(*mInputStream);
        mInputStream->AddObserver(this);
        mInputStream->mNotifyOnWrite = true;
    }

    ~DiscoveryConnection() override
    {
        const NUtils::NStreamLock hold(*mInputStream);
        mInputStream->RemoveObserver(this);
    }

    // Runs on the writer's thread, which holds the stream's lock.
    void UpdateObserver(NObservable*, void*) override
    {
        std::deque<uint8_t>& bytes = mInputStream->mBuffer;
        for (;;) {
            const auto fs = std::find(bytes.begin(), bytes.end(), static_cast<uint8_t>(NDcsPacket::FS));
            bytes.erase(bytes.begin(), fs);
            auto gs = bytes.end();
            for (auto at = bytes.begin(); at != bytes.end(); ++at) {
                if (*at == static_cast<uint8_t>(NDcsPacket::GS) && at != bytes.begin() &&
                    *(at - 1) != static_cast<uint8_t>(NDcsPacket::ESC)) {
                    gs = at;
                    break;
                }
            }
            if (gs == bytes.end()) {
                if (bytes.size() > NDcsUdpServer::MAX_REQUEST_BYTES) {
                    bytes.clear();
                }
                return;
            }
            const std::string frame(bytes.begin(), gs + 1);
            bytes.erase(bytes.begin(), gs + 1);
            Pass(frame);
        }
    }

private:
    void Pass(const std::string& frame)
    {
        if (!NDcsUdpServer::IsAcceptableRequest(frame, mSender)) {
            mRefused->fetch_add(1);
            NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Discovery request from %s refused",
                      mSender.c_str());
            return;
        }
        const NUtils::NStreamLock hold(*mShared);
        // Requests nobody takes out do not pile up.
        if (mShared->mBuffer.size() > NDcsUdpServer::MAX_REQUEST_BYTES * NDcsUdpServer::MAX_SENDERS) {
            mShared->mBuffer.clear();
        }
        mShared->Write(frame);
    }

    std::shared_ptr<NUtils::NInputStream> mShared;
    std::shared_ptr<std::atomic<size_t>> mRefused;
    const std::string mSender;
    NWorker mWorker{*this};
};

} // namespace

NDcsUdpServer::NDcsUdpServer(const std::string& address, const std::string& port)
    : NUdpServer(address, port, "DCS_Udp_Server"),
      mInputStream(std::make_shared<NUtils::NInputStream>()),
      mOutputStream(std::make_shared<NUtils::NOutputStream>())
{
}

std::shared_ptr<NUtils::NUdpConnection> NDcsUdpServer::CreateNewConnection(int socket, sockaddr_in peer)
{
    std::vector<std::shared_ptr<NUtils::NUdpConnection>> evicted;
    {
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        auto live = std::count_if(mConnections.begin(), mConnections.end(),
                                  [](const auto& connection) { return !connection->IsClosed(); });
        for (auto entry = mConnections.begin(); entry != mConnections.end() && live >= static_cast<long>(MAX_SENDERS);) {
            if (!(*entry)->IsClosed()) {
                --live;
            }
            evicted.push_back(std::move(*entry));
            entry = mConnections.erase(entry);
        }
    }
    for (const auto& connection : evicted) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Oldest discovery sender %s dropped",
                  NUtils::NSocketAddress::ToTextWithPort(connection->GetPeer()).c_str());
        connection->mStop.store(true);
    }
    // Each evicted connection waits for its thread as it goes, outside the list's lock.
    evicted.clear();
    return std::make_shared<DiscoveryConnection>(socket, peer, mInputStream, mRefused);
}

size_t NDcsUdpServer::CountRefused() const
{
    return mRefused->load();
}

bool NDcsUdpServer::IsAcceptableRequest(const std::string& frame, const std::string& senderAddress)
{
    try {
        auto stream = std::make_shared<NUtils::NInputStream>();
        stream->Write(frame);
        NDcsPacket packet;
        packet.RecvPacket(stream);
        if (!packet.IsValid() || packet.FirstValueOf("REQ") != "CON") {
            return false;
        }
        if (packet.FirstValueOf("IP") != senderAddress) {
            return false;
        }
        const NDcsRecord* port = packet.findRecord("PORT");
        const int number = port != nullptr && port->GetNumValues() > 0 ? port->GetValue(0)->GetInt() : 0;
        return number >= 1 && number <= 65535;
    } catch (const NUtils::NWException&) {
        return false;
    }
}
