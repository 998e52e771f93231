#include "dcs/NDcsUdpServer.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsPacket.h"
#include "utils/NObserver.h"
#include "utils/NSocketAddress.h"
#include "utils/NStreamLock.h"
#include "utils/NWException.h"

#include <algorithm>
#include <deque>

namespace {

// Takes each complete frame (FS up to a GS that does not follow ESC) off the front of
// the bytes and hands it to pass; what precedes a frame goes, and an unfinished frame
// stays unless it has grown beyond any request.
template <class Pass>
void TakeFrames(std::deque<uint8_t>& bytes, const Pass& pass)
{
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
        pass(frame);
    }
}

// A frame that is an acceptable request goes to the server's input stream; any other
// is counted and dropped.
void PassRequest(const std::string& frame, const std::string& sender, NUtils::NInputStream& shared,
                 std::atomic<size_t>& refused, const NLogSource& source, NLog::LOG_CATEGORY category)
{
    if (!NDcsUdpServer::IsAcceptableRequest(frame, sender)) {
        refused.fetch_add(1);
        NLog::Log(&source, category, NLog::LOG_LEVEL_2, "Discovery request from %s refused", sender.c_str());
        return;
    }
    const NUtils::NStreamLock hold(shared);
    // Requests nobody takes out do not pile up.
    if (shared.mBuffer.size() > NDcsUdpServer::MAX_REQUEST_BYTES * NDcsUdpServer::MAX_SENDERS) {
        shared.mBuffer.clear();
    }
    shared.Write(frame);
}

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
        TakeFrames(mInputStream->mBuffer, [this](const std::string& frame) {
            PassRequest(frame, mSender, *mShared, *mRefused, mLogSource, mLogCategory);
        });
    }

private:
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
    // No sender is evicted here: the server thread asks for a connection only after
    // TakeWithoutConnection found fewer than MAX_SENDERS live, and only that thread adds.
    return std::make_shared<DiscoveryConnection>(socket, peer, mInputStream, mRefused);
}

bool NDcsUdpServer::TakeWithoutConnection(const sockaddr_in& sender, const std::string& text)
{
    {
        const std::lock_guard<std::mutex> hold(mConnectionsLock);
        const auto live = std::count_if(mConnections.begin(), mConnections.end(),
                                        [](const auto& connection) { return !connection->IsClosed(); });
        if (live < static_cast<long>(MAX_SENDERS)) {
            return false;
        }
    }
    std::deque<uint8_t> bytes(text.begin(), text.end());
    const std::string from = NUtils::NSocketAddress::ToText(sender);
    TakeFrames(bytes, [&](const std::string& frame) {
        PassRequest(frame, from, *mInputStream, *mRefused, mLogSource, mLogCategory);
    });
    return true;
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
