#include "dcs/NDcsDiscoveryLinks.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "utils/NLog.h"
#include "utils/NStreamLock.h"
#include "utils/NWException.h"

#include <algorithm>

namespace {

const NLogSource& LogSource()
{
    static const NLogSource source("DcsDiscovery");
    return source;
}

// The environment of a link to a discovered device: the host role, and a connection
// that calls the device. Built on the block's own connection, a link would listen on
// the block's port, and the second link could not open it.
NDcsEnvironment ForCalledDevices(NDcsEnvironment environment)
{
    environment.mRoleType = NDcsOptions::ROLE_HOST;
    environment.mConnectionType = NDcsOptions::CONNECTION_AUTO;
    return environment;
}

} // namespace

NDcsDiscoveryLinks::NDcsDiscoveryLinks(const NDcsEnvironment& environment, NDcsOptions* options, size_t maxLinks)
    : mEnvironment(ForCalledDevices(environment)), mOptions(options), mMaxLinks(maxLinks)
{
}

NDcsDiscoveryLinks::~NDcsDiscoveryLinks()
{
    StopListening();
    Clear();
}

void NDcsDiscoveryLinks::Listen(std::shared_ptr<NDcsUdpServer> server)
{
    StopListening();
    mServer = std::move(server);
    if (mServer) {
        const NUtils::NStreamLock hold(*mServer->mInputStream);
        mServer->mInputStream->AddObserver(this);
        mServer->mInputStream->mNotifyChar = NDcsPacket::GS;
        mServer->mInputStream->mNotifyOnChar = true;
        mServer->mInputStream->mEscapeChar = NDcsPacket::ESC;
        mServer->mInputStream->mCheckEscape = true;
    }
}

void NDcsDiscoveryLinks::StopListening()
{
    if (!mServer) {
        return;
    }
    {
        // A request being handled on another thread holds the lock: it ends first.
        const NUtils::NStreamLock hold(*mServer->mInputStream);
        mServer->mInputStream->RemoveObserver(this);
    }
    mServer.reset();
}

void NDcsDiscoveryLinks::UpdateObserver(NObservable* source, void*)
{
    auto* stream = dynamic_cast<NUtils::NIoStream*>(source);
    if (stream == nullptr) {
        return;
    }
    // The writer holds the stream's lock: the bytes are taken directly.
    const std::string bytes(stream->mBuffer.begin(), stream->mBuffer.end());
    stream->mBuffer.clear();
    auto frames = std::make_shared<NUtils::NInputStream>();
    frames->Write(bytes);
    while (!frames->IsEmpty()) {
        try {
            NDcsPacket packet;
            packet.RecvPacket(frames);
            if (packet.IsValid()) {
                HandleAnnouncement(packet);
            }
        } catch (const NUtils::NWException& error) {
            NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Discovery request dropped: %s",
                      error.ToString().c_str());
        }
    }
}

bool NDcsDiscoveryLinks::IsServing(const Link& link)
{
    const std::shared_ptr<NDcsTcp> tcp = link.mSession ? link.mSession->GetTcpTransport() : nullptr;
    return tcp && tcp->IsClientConnected();
}

bool NDcsDiscoveryLinks::IsIdle(const Link& link)
{
    const std::shared_ptr<NDcsTcp> tcp = link.mSession ? link.mSession->GetTcpTransport() : nullptr;
    return tcp && tcp->IsCalledPeerIdle();
}

std::vector<NDcsDiscoveryLinks::Link>::iterator NDcsDiscoveryLinks::FindRoom()
{
    const auto lost = std::find_if(mLinks.begin(), mLinks.end(), [](const Link& link) { return !IsServing(link); });
    if (lost != mLinks.end()) {
        return lost;
    }
    return std::find_if(mLinks.begin(), mLinks.end(), [](const Link& link) { return IsIdle(link); });
}

NDcsDiscoveryLinks::NOutcome NDcsDiscoveryLinks::Connect(Link& link, const std::string& device)
{
    NDcsEnvironment environment = link.mSession->GetEnvironment();
    environment.mAddress = link.mAddress;
    environment.mPort = link.mPort;
    try {
        link.mSession->AttachTcpTransport(environment, device);
    } catch (const NUtils::NWException& error) {
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_1, "Device %s:%s not reached: %s",
                  link.mAddress.c_str(), link.mPort.c_str(), error.ToString().c_str());
        return FAILED;
    }
    return LINKED;
}

NDcsDiscoveryLinks::NOutcome NDcsDiscoveryLinks::HandleAnnouncement(const NDcsPacket& packet)
{
    const std::string address = packet.FirstValueOf("IP");
    const std::string port = packet.FirstValueOf("PORT");
    if (packet.FirstValueOf("REQ") != "CON" || address.empty() || port.empty()) {
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_4, "Not Conn Packet");
        return NOT_A_REQUEST;
    }
    const std::string device = packet.FirstValueOf("DEV");
    NDcsElement::Echo("Handling Conn Packet");

    std::unique_ptr<NDcsConnectionToDevice> retired;
    const std::lock_guard<std::mutex> hold(mLinksLock);
    const auto same = std::find_if(mLinks.begin(), mLinks.end(), [&](const Link& link) {
        return link.mAddress == address && link.mPort == port;
    });
    if (same != mLinks.end()) {
        if (IsServing(*same)) {
            return KEPT;
        }
        return Connect(*same, device) == LINKED ? RECONNECTED : FAILED;
    }
    auto slot = mLinks.end();
    if (mLinks.size() >= mMaxLinks) {
        slot = FindRoom();
        if (slot == mLinks.end()) {
            NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Device %s:%s refused: %zu links serve devices",
                      address.c_str(), port.c_str(), mLinks.size());
            return FULL;
        }
    }
    Link link{address, port, std::make_unique<NDcsConnectionToDevice>(mEnvironment, mOptions)};
    const NOutcome outcome = Connect(link, device);
    if (outcome != LINKED) {
        return outcome;
    }
    if (slot == mLinks.end()) {
        mLinks.push_back(std::move(link));
    } else {
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Link of %s:%s (%s) goes to %s:%s",
                  slot->mAddress.c_str(), slot->mPort.c_str(), IsServing(*slot) ? "idle" : "device gone",
                  address.c_str(), port.c_str());
        retired = std::move(slot->mSession);
        *slot = std::move(link);
    }
    return LINKED;
}

size_t NDcsDiscoveryLinks::CountLinks() const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    return mLinks.size();
}

NDcsConnectionToDevice* NDcsDiscoveryLinks::FindLink(const std::string& address, const std::string& port) const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    for (const Link& link : mLinks) {
        if (link.mAddress == address && link.mPort == port) {
            return link.mSession.get();
        }
    }
    return nullptr;
}

void NDcsDiscoveryLinks::Clear()
{
    std::vector<Link> links;
    {
        const std::lock_guard<std::mutex> hold(mLinksLock);
        links.swap(mLinks);
    }
    // From the last to the first, each session's thread ending as it goes.
    while (!links.empty()) {
        links.pop_back();
    }
}
