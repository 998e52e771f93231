#include "dcs/NDcsDiscoveryLinks.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "utils/NLog.h"
#include "utils/NStreamLock.h"
#include "utils/NThread.h"
#include "utils/NTickClock.h"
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
    : NThreadNew("DcsDiscoveryLinks"),
      mEnvironment(ForCalledDevices(environment)),
      mOptions(options),
      mMaxLinks(maxLinks)
{
    Resume();
}

NDcsDiscoveryLinks::~NDcsDiscoveryLinks()
{
    StopListening();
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
                Queue(packet);
            }
        } catch (const NUtils::NWException& error) {
            NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Discovery request dropped: %s",
                      error.ToString().c_str());
        }
    }
}

void NDcsDiscoveryLinks::Queue(const NDcsPacket& packet)
{
    Device device{packet.FirstValueOf("IP"), packet.FirstValueOf("PORT"), packet.FirstValueOf("DEV")};
    if (packet.FirstValueOf("REQ") != "CON" || device.mAddress.empty() || device.mPort.empty()) {
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_4, "Not Conn Packet");
        return;
    }
    NDcsElement::Echo("Handling Conn Packet");
    size_t dropped = 0;
    {
        const std::lock_guard<std::mutex> hold(mQueueLock);
        for (Device& pending : mPending) {
            if (Names(pending, device.mAddress, device.mPort)) {
                pending.mName = device.mName;
                return;
            }
        }
        if (mPending.size() < MAX_PENDING_ANNOUNCEMENTS) {
            mPending.push_back(std::move(device));
            mWake.NotifyAll();
            return;
        }
        dropped = ++mDropped;
    }
    NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2,
              "Announcement of %s:%s dropped: %zu wait to be handled (%zu dropped)", device.mAddress.c_str(),
              device.mPort.c_str(), MAX_PENDING_ANNOUNCEMENTS, dropped);
}

void NDcsDiscoveryLinks::Execute()
{
    while (!mStop.load()) {
        try {
            Device device;
            if (TakeAnnouncement(&device)) {
                Handle(device);
            }
            if (NThread::GetTickMs() >= mNextRoomCheckMs) {
                mNextRoomCheckMs = NThread::GetTickMs() + ROOM_CHECK_MS;
                CallWaitingDevices();
            }
        } catch (const NUtils::NWException& error) {
            NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_1, "Discovery call failed: %s",
                      error.ToString().c_str());
        } catch (const std::exception& error) {
            NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_1, "Discovery call failed: %s", error.what());
        }
    }
}

bool NDcsDiscoveryLinks::TakeAnnouncement(Device* device)
{
    std::unique_lock<std::mutex> hold(mQueueLock);
    if (mPending.empty() && !mStop.load()) {
        // Without devices that wait, only an announcement or the stop wakes the thread.
        const std::shared_ptr<NTickClock> clock = NTickClock::Get();
        int64_t deadlineNs = NTickCondition::NO_DEADLINE;
        if (!mWaiting.empty()) {
            deadlineNs = clock->NowNs() + std::max<int64_t>(0, mNextRoomCheckMs - NThread::GetTickMs()) * 1000000;
        }
        mWake.WaitUntil(hold, *clock, deadlineNs);
    }
    if (mPending.empty()) {
        return false;
    }
    *device = std::move(mPending.front());
    mPending.pop_front();
    return true;
}

void NDcsDiscoveryLinks::WakeForStop()
{
    const std::lock_guard<std::mutex> hold(mQueueLock);
    mWake.NotifyAll();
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

bool NDcsDiscoveryLinks::HasRoom()
{
    return mLinks.size() < mMaxLinks || FindRoom() != mLinks.end();
}

NDcsDiscoveryLinks::NOutcome NDcsDiscoveryLinks::Dial(NDcsConnectionToDevice& session, const Device& device) const
{
    NDcsEnvironment environment = session.GetEnvironment();
    environment.mAddress = device.mAddress;
    environment.mPort = device.mPort;
    try {
        session.AttachTcpTransport(environment, device.mName);
    } catch (const NUtils::NWException& error) {
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_1, "Device %s:%s not reached: %s",
                  device.mAddress.c_str(), device.mPort.c_str(), error.ToString().c_str());
        return FAILED;
    }
    return LINKED;
}

// The lock is held across the call, so that a device that has been called finds its
// link listed; whoever looks at the links meanwhile waits at most the connect time-out.
// The discovery server's thread never takes it.
NDcsDiscoveryLinks::NOutcome NDcsDiscoveryLinks::Handle(const Device& device)
{
    // Hung up outside the lock, as every session goes.
    std::unique_ptr<NDcsConnectionToDevice> retired;
    const std::lock_guard<std::mutex> hold(mLinksLock);
    const auto same = std::find_if(mLinks.begin(), mLinks.end(),
                                   [&](const Link& link) { return Names(link, device.mAddress, device.mPort); });
    if (same != mLinks.end()) {
        Forget(device);
        if (IsServing(*same)) {
            return KEPT;
        }
        return Dial(*same->mSession, device) == LINKED ? RECONNECTED : FAILED;
    }
    if (!HasRoom()) {
        return Refuse(device);
    }
    if (!mSpare) {
        mSpare = std::make_unique<NDcsConnectionToDevice>(mEnvironment, mOptions);
    }
    const NOutcome outcome = Dial(*mSpare, device);
    Forget(device);
    if (outcome != LINKED) {
        return outcome;
    }
    Link link{device.mAddress, device.mPort, std::move(mSpare)};
    if (mLinks.size() < mMaxLinks) {
        mLinks.push_back(std::move(link));
        return LINKED;
    }
    // Looked for again after the call: an idle device may have come back to work meanwhile.
    const auto slot = FindRoom();
    if (slot == mLinks.end()) {
        retired = std::move(link.mSession);
        return Refuse(device);
    }
    NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Link of %s:%s (%s) goes to %s:%s",
              slot->mAddress.c_str(), slot->mPort.c_str(), IsServing(*slot) ? "idle" : "device gone",
              device.mAddress.c_str(), device.mPort.c_str());
    retired = std::move(slot->mSession);
    *slot = std::move(link);
    return LINKED;
}

NDcsDiscoveryLinks::NOutcome NDcsDiscoveryLinks::Refuse(const Device& device)
{
    NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Device %s:%s refused: %zu links serve devices",
              device.mAddress.c_str(), device.mPort.c_str(), mLinks.size());
    Remember(device);
    return FULL;
}

void NDcsDiscoveryLinks::CallWaitingDevices()
{
    while (!mStop.load() && HasRoom()) {
        Device device;
        {
            const std::lock_guard<std::mutex> hold(mQueueLock);
            if (mWaiting.empty()) {
                return;
            }
            device = std::move(mWaiting.front());
            mWaiting.pop_front();
        }
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Waiting device %s:%s called",
                  device.mAddress.c_str(), device.mPort.c_str());
        Handle(device);
    }
}

void NDcsDiscoveryLinks::Remember(const Device& device)
{
    size_t waiting = 0;
    {
        const std::lock_guard<std::mutex> hold(mQueueLock);
        for (Device& entry : mWaiting) {
            if (Names(entry, device.mAddress, device.mPort)) {
                entry.mName = device.mName;
                return;
            }
        }
        waiting = mWaiting.size();
        if (waiting < MAX_WAITING_DEVICES) {
            mWaiting.push_back(device);
            return;
        }
    }
    NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2,
              "Device %s:%s not remembered: %zu devices wait for a link", device.mAddress.c_str(),
              device.mPort.c_str(), waiting);
}

void NDcsDiscoveryLinks::Forget(const Device& device)
{
    const std::lock_guard<std::mutex> hold(mQueueLock);
    mWaiting.erase(std::remove_if(mWaiting.begin(), mWaiting.end(),
                                  [&](const Device& entry) { return Names(entry, device.mAddress, device.mPort); }),
                   mWaiting.end());
}

size_t NDcsDiscoveryLinks::CountLinks() const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    return mLinks.size();
}

size_t NDcsDiscoveryLinks::CountWaitingDevices() const
{
    const std::lock_guard<std::mutex> hold(mQueueLock);
    return mWaiting.size();
}

size_t NDcsDiscoveryLinks::CountDroppedAnnouncements() const
{
    const std::lock_guard<std::mutex> hold(mQueueLock);
    return mDropped;
}

NDcsConnectionToDevice* NDcsDiscoveryLinks::FindLink(const std::string& address, const std::string& port) const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    for (const Link& link : mLinks) {
        if (Names(link, address, port)) {
            return link.mSession.get();
        }
    }
    return nullptr;
}

void NDcsDiscoveryLinks::Clear()
{
    Stop();
    DropEverything();
}

void NDcsDiscoveryLinks::DropEverything()
{
    std::vector<Link> links;
    {
        const std::lock_guard<std::mutex> hold(mLinksLock);
        links.swap(mLinks);
    }
    std::unique_ptr<NDcsConnectionToDevice> spare = std::move(mSpare);
    {
        const std::lock_guard<std::mutex> hold(mQueueLock);
        mPending.clear();
        mWaiting.clear();
    }
    // From the last to the first, each session's thread ending as it goes.
    while (!links.empty()) {
        links.pop_back();
    }
}
