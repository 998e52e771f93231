/*
 * Turns device announcements into TCP links, split between two threads. The thread that writes to
 * the discovery server's stream enters at UpdateObserver, which parses the packets and queues each
 * request in mPending, then rings the wake event. The object's own thread loops in Execute: it
 * starts non-blocking calls, polls their sockets together with the wake event, and settles the
 * calls that ended, linking the devices that answered. mQueueLock guards the pending and waiting
 * devices and mLinksLock the list of links, while mCalls and mSpare have no lock and belong to the
 * thread.
 */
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
#include <climits>
#include <cstddef>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// Built at the first use, which the language makes once even when two threads log at the same
// time; its address stays valid for the logger.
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

// The soft limit of the descriptors the process may open.
uint64_t DescriptorLimit()
{
    rlimit limit{};
    // Unknown and unlimited both become the largest number, so that BoundCalls is then held by the
    // wanted count alone.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return UINT64_MAX;
    }
    return limit.rlim_cur;
}

} // namespace

// The descriptor limit is read once, here, so a later change of the limit does not move mMaxCalls.
// The event is non-blocking so that neither Ring nor the read in LookAtCalls can hang, and
// close-on-exec so that a program started from this one does not inherit it.
NDcsDiscoveryLinks::NDcsDiscoveryLinks(const NDcsEnvironment& environment, NDcsOptions* options, size_t maxLinks,
                                       size_t maxCalls)
    : NThreadNew("DcsDiscoveryLinks"),
      mEnvironment(ForCalledDevices(environment)),
      mOptions(options),
      mMaxLinks(maxLinks),
      mMaxCalls(BoundCalls(maxCalls, DescriptorLimit())),
      mWakeEvent(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // Resumed in the body, when the queues, the locks and the wake event that Execute uses are
    // built.
    Resume();
}

NDcsDiscoveryLinks::~NDcsDiscoveryLinks()
{
    // The observer goes first, so that no writer calls into an object being destroyed. The worker,
    // declared last, is then the first member destroyed, while the lists it uses still exist.
    StopListening();
}

// A null server just ends the listening to the previous one. Observer and notify settings change
// under one hold of the stream's lock, so that no write falls between them.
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
    // Makes a second call harmless, such as the destructor's after an explicit stop.
    if (!mServer) {
        return;
    }
    {
        // A request being handled on another thread holds the lock: it ends first.
        const NUtils::NStreamLock hold(*mServer->mInputStream);
        mServer->mInputStream->RemoveObserver(this);
    }
    // Outside the block above: this may be the last reference, and the stream must not go while
    // its lock is still held.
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
    // One notification can bring several packets. A packet that throws is logged and the loop goes
    // on with what is left, so RecvPacket has to take bytes each time: the loop ends when the
    // stream is empty.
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
    // The name in DEV may be missing; without the address or port there would be nothing to call
    // or to compare.
    if (packet.FirstValueOf("REQ") != "CON" || device.mAddress.empty() || device.mPort.empty()) {
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_4, "Not Conn Packet");
        return;
    }
    NDcsElement::Echo("Handling Conn Packet");
    size_t dropped = 0;
    {
        const std::lock_guard<std::mutex> hold(mQueueLock);
        // A device that repeats itself keeps its place in the queue and takes its newest name. No
        // ring is needed, since queueing the first announcement rang already.
        for (Device& pending : mPending) {
            if (Names(pending, device.mAddress, device.mPort)) {
                pending.mName = device.mName;
                return;
            }
        }
        if (mPending.size() < MAX_PENDING_ANNOUNCEMENTS) {
            mPending.push_back(std::move(device));
            Ring();
            return;
        }
        // With 1024 devices pending, a further one is counted here and not queued. The count is
        // copied so that the line is logged after the lock is released.
        dropped = ++mDropped;
    }
    NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2,
              "Announcement of %s:%s dropped: %zu wait to be handled (%zu dropped)", device.mAddress.c_str(),
              device.mPort.c_str(), MAX_PENDING_ANNOUNCEMENTS, dropped);
}

// Each round starts calls, sleeps, then settles. An announcement that comes between StartCalls and
// the sleep is not lost: the wake event stays readable and the poll returns at once. Exceptions
// are caught inside the loop so that one bad call does not end the thread.
void NDcsDiscoveryLinks::Execute()
{
    while (!mStop.load()) {
        try {
            StartCalls();
            WaitForCalls();
            SettleCalls();
        } catch (const NUtils::NWException& error) {
            NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_1, "Discovery call failed: %s",
                      error.ToString().c_str());
        } catch (const std::exception& error) {
            NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_1, "Discovery call failed: %s", error.what());
        }
        // Other threads may not look at mCalls, so its size is published for CountCallsInFlight
        // after each round.
        mCallsInFlight.store(mCalls.size());
    }
}

void NDcsDiscoveryLinks::StartCalls()
{
    Device device;
    // The size is tested before an announcement is taken: at the limit, the rest stay queued in
    // their order until a call ends.
    while (!mStop.load() && mCalls.size() < mMaxCalls && TakeAnnouncement(&device)) {
        StartCall(device, false);
    }
    if (NThread::GetTickMs() >= mNextRoomCheckMs) {
        // Set before the waiting devices are called, so that an exception from a call still leaves
        // the next check a full interval away.
        mNextRoomCheckMs = NThread::GetTickMs() + ROOM_CHECK_MS;
        CallWaitingDevices();
    }
}

bool NDcsDiscoveryLinks::TakeAnnouncement(Device* device)
{
    const std::lock_guard<std::mutex> hold(mQueueLock);
    if (mPending.empty()) {
        return false;
    }
    *device = std::move(mPending.front());
    mPending.pop_front();
    return true;
}

// An announcement meets one of four cases: a call to the device is in flight and just takes the
// new name; there is no room and the device is remembered; its link is up and nothing is done; or
// a call goes out. A device that has a link skips the room test, as it reconnects in its own
// place.
bool NDcsDiscoveryLinks::StartCall(const Device& device, bool waited)
{
    for (Call& call : mCalls) {
        if (Names(call.mDevice, device.mAddress, device.mPort)) {
            call.mDevice.mName = device.mName;
            return true;
        }
    }
    auto same = LinkOf(device);
    // The calls in flight could fill every room. With 10 links allowed and 8 at work there are 2
    // rooms, so 2 calls in flight are enough to settle the answered ones first.
    if (same == mLinks.end() && !mCalls.empty() && CountRooms() <= mCalls.size()) {
        // Calls that have been answered meanwhile take their rooms first: a device whose
        // call was answered before this one announced is linked before this one is weighed.
        LookAtCalls(0);
        SettleCalls();
        // Settling may have added a link or replaced one, which makes the earlier iterator stale.
        same = LinkOf(device);
    }
    if (same == mLinks.end() && CountRooms() == 0) {
        // Refuse reads the list and expects this lock. The reads above go without it because this
        // same thread makes the changes.
        const std::lock_guard<std::mutex> hold(mLinksLock);
        Refuse(device);
        return false;
    }
    // The device is now served or about to be called; left in the waiting list, it would be called
    // again at a room check.
    Forget(device);
    if (same != mLinks.end() && IsServing(*same)) {
        return false;
    }
    if (same == mLinks.end()) {
        // Made before the device answers, so that its link is listed at once when it does.
        Spare();
    }
    // The address and port are numbers already (the discovery server let through only a
    // request that names its sender): nothing is looked up, so nothing waits here.
    Call call{device, NUtils::NTcpCall(device.mAddress, device.mPort, NUtils::NTcpCall::NUMBERS_ONLY),
              NTickClock::Get()->NowNs() + int64_t{CALL_TIMEOUT_MS} * 1000000, waited};
    // A connect may succeed or fail at once. Such a call is handled here and never polled, and it
    // still counts as one that went out.
    if (!Settle(call, NTickClock::Get()->NowNs())) {
        mCalls.push_back(std::move(call));
    }
    return true;
}

void NDcsDiscoveryLinks::WaitForCalls()
{
    const std::shared_ptr<NTickClock> clock = NTickClock::Get();
    // An example of the rounding below: 1500000 ns left becomes a poll of 2 ms, where cutting off
    // would give 1 ms and wake the thread early. No deadline at all becomes -1, a poll without a
    // limit.
    const int64_t waitNs = NTickCondition::RealWaitNs(*clock, NextDeadlineNs());
    // Rounded up: a wake a little before the deadline would find nothing due.
    int timeoutMs = waitNs == NTickCondition::NO_DEADLINE
                        ? -1
                        : static_cast<int>(std::min<int64_t>(INT_MAX, (waitNs + 999999) / 1000000));
    if (mWakeEvent.Get() < 0) {
        // Without its descriptor nothing would wake the thread for an announcement.
        timeoutMs = timeoutMs < 0 ? ROOM_CHECK_MS : std::min(timeoutMs, ROOM_CHECK_MS);
    }
    if (!mStop.load()) {
        LookAtCalls(timeoutMs);
    }
}

// Entry 0 is the wake event and entry i + 1 belongs to mCalls[i], so the calls must not change
// between filling the array and reading it. A negative descriptor is ignored by poll.
void NDcsDiscoveryLinks::LookAtCalls(int timeoutMs)
{
    std::vector<pollfd> waits;
    waits.reserve(mCalls.size() + 1);
    waits.push_back({mWakeEvent.Get(), POLLIN, 0});
    for (const Call& call : mCalls) {
        waits.push_back({call.mCall.GetSocket(), POLLOUT, 0});
    }
    // An interrupted wait is looked at as any other: the loop waits again.
    if (poll(waits.data(), waits.size(), timeoutMs) <= 0) {
        return;
    }
    if ((waits[0].revents & POLLIN) != 0) {
        uint64_t count = 0;
        // The read sets the event's count back to zero, however many rings it holds; left unread,
        // it would make each later poll return at once.
        static_cast<void>(read(mWakeEvent.Get(), &count, sizeof count));
    }
    for (size_t i = 0; i < mCalls.size(); ++i) {
        // Tests for any event, not just POLLOUT, because poll reports a failed connect as an error
        // or hang-up too.
        mCalls[i].mAnswered = waits[i + 1].revents != 0;
    }
}

int64_t NDcsDiscoveryLinks::NextDeadlineNs() const
{
    int64_t deadlineNs = NTickCondition::NO_DEADLINE;
    for (const Call& call : mCalls) {
        deadlineNs = std::min(deadlineNs, call.mDeadlineNs);
    }
    bool waiting = false;
    {
        const std::lock_guard<std::mutex> hold(mQueueLock);
        waiting = !mWaiting.empty();
    }
    // The room check counts as a deadline just while devices wait; with no calls either, the
    // thread sleeps until it is rung.
    if (waiting) {
        // The check time is kept in milliseconds and the deadlines in nanoseconds, so the
        // remainder is converted: 250 ms left adds 250000000 ns, and an overdue check adds 0.
        const int64_t checkNs = NTickClock::Get()->NowNs() +
                                std::max<int64_t>(0, mNextRoomCheckMs - NThread::GetTickMs()) * 1000000;
        deadlineNs = std::min(deadlineNs, checkNs);
    }
    return deadlineNs;
}

// Closes the gaps in one pass, keeping the order. If the second of three calls has ended, the
// third moves to index 1 and the last slot is erased. The index test avoids moving a call onto
// itself.
void NDcsDiscoveryLinks::SettleCalls()
{
    const int64_t nowNs = NTickClock::Get()->NowNs();
    size_t kept = 0;
    for (size_t i = 0; i < mCalls.size(); ++i) {
        if (Settle(mCalls[i], nowNs)) {
            continue;
        }
        if (kept != i) {
            mCalls[kept] = std::move(mCalls[i]);
        }
        ++kept;
    }
    mCalls.erase(mCalls.begin() + static_cast<std::ptrdiff_t>(kept), mCalls.end());
}

// News from the socket comes before the deadline: a call that was answered just as its time ran
// out is advanced, not given up.
bool NDcsDiscoveryLinks::Settle(Call& call, int64_t nowNs)
{
    if (call.mAnswered) {
        call.mAnswered = false;
        const size_t attempts = call.mCall.CountAttempts();
        if (call.mCall.Advance() == NUtils::NTcpCall::CALLING && call.mCall.CountAttempts() != attempts) {
            // The host's next address is called, with a time-out of its own.
            call.mDeadlineNs = nowNs + int64_t{CALL_TIMEOUT_MS} * 1000000;
        }
    } else if (call.mCall.GetState() == NUtils::NTcpCall::CALLING && nowNs >= call.mDeadlineNs) {
        call.mCall.GiveUp();
        call.mDeadlineNs = nowNs + int64_t{CALL_TIMEOUT_MS} * 1000000;
        // Giving up may have turned the call to a further address, which has the new deadline; it
        // has failed once its state says so.
        if (call.mCall.GetState() == NUtils::NTcpCall::FAILED) {
            NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Device %s:%s not reached within %d ms",
                      call.mDevice.mAddress.c_str(), call.mDevice.mPort.c_str(), CALL_TIMEOUT_MS);
            return true;
        }
    }
    switch (call.mCall.GetState()) {
    case NUtils::NTcpCall::CALLING:
        return false;
    case NUtils::NTcpCall::FAILED:
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Device %s:%s not reached: %s",
                  call.mDevice.mAddress.c_str(), call.mDevice.mPort.c_str(), call.mCall.GetFailureKey().c_str());
        return true;
    case NUtils::NTcpCall::CONNECTED:
        // The outcome is not needed here: linked, kept, refused or failed, the call is over and
        // leaves the list.
        LinkDevice(call.mDevice, std::move(call.mCall));
        return true;
    }
    return true;
}

void NDcsDiscoveryLinks::Ring()
{
    const uint64_t one = 1;
    // Fails only when the count is full, and then the thread has a wake waiting already.
    static_cast<void>(write(mWakeEvent.Get(), &one, sizeof one));
}

void NDcsDiscoveryLinks::WakeForStop()
{
    Ring();
}

bool NDcsDiscoveryLinks::IsServing(const Link& link)
{
    // Holding the shared pointer keeps the transport alive for the test. A link without a session
    // or transport counts as not serving, so its place may be taken.
    const std::shared_ptr<NDcsTcp> tcp = link.mSession ? link.mSession->GetTcpTransport() : nullptr;
    return tcp && tcp->IsClientConnected();
}

bool NDcsDiscoveryLinks::IsIdle(const Link& link)
{
    const std::shared_ptr<NDcsTcp> tcp = link.mSession ? link.mSession->GetTcpTransport() : nullptr;
    return tcp && tcp->IsCalledPeerIdle();
}

// Links that lost their device are all tried before an idle one, so that a connected device is
// displaced just when nothing else is left.
std::vector<NDcsDiscoveryLinks::Link>::iterator NDcsDiscoveryLinks::FindRoom()
{
    const auto lost = std::find_if(mLinks.begin(), mLinks.end(), [](const Link& link) { return !IsServing(link); });
    if (lost != mLinks.end()) {
        return lost;
    }
    return std::find_if(mLinks.begin(), mLinks.end(), [](const Link& link) { return IsIdle(link); });
}

std::vector<NDcsDiscoveryLinks::Link>::iterator NDcsDiscoveryLinks::LinkOf(const Device& device)
{
    return std::find_if(mLinks.begin(), mLinks.end(),
                        [&](const Link& link) { return Names(link, device.mAddress, device.mPort); });
}

NDcsConnectionToDevice& NDcsDiscoveryLinks::Spare()
{
    if (!mSpare) {
        // LinkDevice moves the session out when it succeeds, which leaves null here and has the
        // next new device's call make another.
        mSpare = std::make_unique<NDcsConnectionToDevice>(mEnvironment, mOptions);
    }
    return *mSpare;
}

// Counts what is not at work. With 10 links allowed and 7 listed, of which 5 are at work, it gives
// 5: 3 free places and 2 that may be replaced. The comparison keeps the unsigned subtraction from
// wrapping.
size_t NDcsDiscoveryLinks::CountRooms()
{
    const auto taken = static_cast<size_t>(std::count_if(
        mLinks.begin(), mLinks.end(), [](const Link& link) { return IsServing(link) && !IsIdle(link); }));
    return mMaxLinks > taken ? mMaxLinks - taken : 0;
}

NDcsDiscoveryLinks::NOutcome NDcsDiscoveryLinks::Dial(NDcsConnectionToDevice& session, const Device& device,
                                                      NUtils::NTcpCall connected) const
{
    // The address and port go into a copy, and a failure to attach becomes an outcome, not an
    // exception, so that LinkDevice can leave the spare for the next device.
    NDcsEnvironment environment = session.GetEnvironment();
    environment.mAddress = device.mAddress;
    environment.mPort = device.mPort;
    try {
        session.AttachTcpTransport(environment, device.mName, std::move(connected));
    } catch (const NUtils::NWException& error) {
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_1, "Device %s:%s answered, not linked: %s",
                  device.mAddress.c_str(), device.mPort.c_str(), error.ToString().c_str());
        return FAILED;
    }
    return LINKED;
}

// The lock is held while the list changes, so that a device that has answered finds
// its link listed; the call has connected already, so nobody waits long for it. The
// discovery server's thread never takes it.
NDcsDiscoveryLinks::NOutcome NDcsDiscoveryLinks::LinkDevice(const Device& device, NUtils::NTcpCall connected)
{
    // Hung up outside the lock, as every session goes.
    std::unique_ptr<NDcsConnectionToDevice> retired;
    // Declared after retired, and so released before it is destroyed: ending a session does not
    // keep FindLink or CountLinks waiting.
    const std::lock_guard<std::mutex> hold(mLinksLock);
    // Everything is looked up anew, because links may have come, gone or turned idle since the
    // call went out.
    const auto same = LinkOf(device);
    if (same != mLinks.end()) {
        if (IsServing(*same)) {
            return KEPT;
        }
        // The device keeps its session and its place in the list; the session just gets a new
        // transport.
        return Dial(*same->mSession, device, std::move(connected)) == LINKED ? RECONNECTED : FAILED;
    }
    if (CountRooms() == 0) {
        return Refuse(device);
    }
    const NOutcome outcome = Dial(Spare(), device, std::move(connected));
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
        // The new session has its transport already but no place, so it is retired like a replaced
        // one.
        retired = std::move(link.mSession);
        return Refuse(device);
    }
    NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Link of %s:%s (%s) goes to %s:%s",
              slot->mAddress.c_str(), slot->mPort.c_str(), IsServing(*slot) ? "idle" : "device gone",
              device.mAddress.c_str(), device.mPort.c_str());
    // Taken out before the slot is overwritten; otherwise the assignment would destroy the old
    // session under the lock.
    retired = std::move(slot->mSession);
    *slot = std::move(link);
    return LINKED;
}

// Called with mLinksLock held, and Remember then takes mQueueLock. Nothing here takes the two in
// the opposite order, and new code must not, or two threads could block each other.
NDcsDiscoveryLinks::NOutcome NDcsDiscoveryLinks::Refuse(const Device& device)
{
    NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Device %s:%s refused: %zu links serve devices",
              device.mAddress.c_str(), device.mPort.c_str(), mLinks.size());
    Remember(device);
    return FULL;
}

void NDcsDiscoveryLinks::CallWaitingDevices()
{
    // A waiting device that is being called may take a room already: the others wait
    // for the next.
    const auto calling = static_cast<size_t>(
        std::count_if(mCalls.begin(), mCalls.end(), [](const Call& call) { return call.mWaited; }));
    size_t rooms = CountRooms();
    // With 3 rooms and 1 waiting device already being called, 2 more may be called.
    rooms = rooms > calling ? rooms - calling : 0;
    while (!mStop.load() && rooms > 0 && mCalls.size() < mMaxCalls) {
        Device device;
        {
            const std::lock_guard<std::mutex> hold(mQueueLock);
            if (mWaiting.empty()) {
                return;
            }
            // Taken out under a short hold: StartCall reaches Forget, which locks the same mutex,
            // and that mutex may not be locked twice by one thread. A call that fails later does
            // not put the device back.
            device = std::move(mWaiting.front());
            mWaiting.pop_front();
        }
        NLog::Log(&LogSource(), NLog::LOG_DCS, NLog::LOG_LEVEL_2, "Waiting device %s:%s called",
                  device.mAddress.c_str(), device.mPort.c_str());
        // A device that needed no call leaves its room to the next one.
        if (StartCall(device, true)) {
            --rooms;
        }
    }
}

// A device is listed once, under its latest name. With 32 waiting, another is logged and let go,
// while an update of a listed one still succeeds.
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

// A limit of 1024 with 1024 wanted gives 512. The lower bound of 1 keeps calls possible when the
// limit or the wanted count is 0.
size_t NDcsDiscoveryLinks::BoundCalls(size_t wanted, uint64_t descriptorLimit)
{
    return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, descriptorLimit / 2)));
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

// The list keeps the ownership and the lock ends with the return, so the pointer is good just as
// long as that link stays listed.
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
    // The thread is stopped first, because DropEverything changes mCalls and mSpare, which no lock
    // guards.
    Stop();
    DropEverything();
}

void NDcsDiscoveryLinks::DropEverything()
{
    std::vector<Link> links;
    {
        const std::lock_guard<std::mutex> hold(mLinksLock);
        // Swapped out under the lock and destroyed after it, so that readers see an empty list at
        // once and do not wait for the sessions to end. A second run finds nothing to drop.
        links.swap(mLinks);
    }
    std::unique_ptr<NDcsConnectionToDevice> spare = std::move(mSpare);
    mCalls.clear();
    mCallsInFlight.store(0);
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
