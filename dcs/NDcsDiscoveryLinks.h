#pragma once

#include "dcs/NDcsConnectionToDevice.h"
#include "dcs/NDcsEnvironment.h"
#include "dcs/NDcsUdpServer.h"
#include "utils/NFileDescriptor.h"
#include "utils/NObserver.h"
#include "utils/NTcpCall.h"
#include "utils/NTcpClient.h"
#include "utils/NThreadNew.h"
#include "utils/NTickCondition.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NDcsOptions;
class NDcsPacket;

// The device links that discovery builds: a device that announces itself at the
// discovery server gets a link whose TCP transport calls the address and port it
// named, whatever the block's connection says; a link never listens, so that no two
// links want the block's port. One link per announced address and port, at most
// MAX_LINKS of them: an announcement of a device whose link is up changes nothing,
// one whose device went away reconnects it, and a new device takes the place of a
// link that has lost its device or, failing one, of a link whose device has been
// idle for the limit of NDcsPeerWatch; never of one whose device is at work.
//
// The thread that writes the announcement (the discovery server's) only queues it.
// This object's own thread calls the devices, and no call waits behind another: the
// calls are in flight together, each a non-blocking connect with its own time-out on
// the tick clock, so that a device that answers is called at once whatever else was
// announced. A device refused because every link serves one is remembered, and called
// once a link frees.
class NDcsDiscoveryLinks final : public NObserver, public NThreadNew {
public:
    static constexpr size_t MAX_LINKS = 10;
    // Announcements not yet acted on; a flood beyond them is dropped, each with a line.
    static constexpr size_t MAX_PENDING_ANNOUNCEMENTS = 1024;
    // Devices refused for lack of a link that are called when one frees; one refused
    // while as many wait is not remembered.
    static constexpr size_t MAX_WAITING_DEVICES = 32;
    // While devices wait, how often the links are looked at for one that freed: a
    // device that goes away tells nobody.
    static constexpr int ROOM_CHECK_MS = 1000;
    // Calls in flight at once: as many as announcements may wait, so that a device
    // that answers never waits behind the calls of the queue; announcements beyond
    // them wait in the queue for a call to end.
    static constexpr size_t MAX_CALLS_IN_FLIGHT = MAX_PENDING_ANNOUNCEMENTS;
    // A call that is not answered within this ends.
    static constexpr int CALL_TIMEOUT_MS = NUtils::NTcpClient::DEFAULT_CONNECT_TIMEOUT_MS;

    enum NOutcome {
        // The device's link is up.
        KEPT,
        RECONNECTED,
        LINKED,
        // Every link serves a device; the device waits for one.
        FULL,
        // The device could not be reached.
        FAILED,
    };

    // The environment of the host role for the Ethernet block, and that block. Starts
    // the thread that calls the announced devices.
    NDcsDiscoveryLinks(const NDcsEnvironment& environment, NDcsOptions* options, size_t maxLinks = MAX_LINKS,
                       size_t maxCalls = MAX_CALLS_IN_FLIGHT);
    ~NDcsDiscoveryLinks() override;

    // Handles the requests that reach the server's input stream from now on.
    void Listen(std::shared_ptr<NDcsUdpServer> server);
    void StopListening();
    // A request in the discovery server's input stream, on the thread that wrote it.
    void UpdateObserver(NObservable* source, void* hint) override;

    void Execute() override;

    size_t CountLinks() const;
    // Devices refused for lack of a link that wait to be called.
    size_t CountWaitingDevices() const;
    // Announcements dropped because MAX_PENDING_ANNOUNCEMENTS were waiting.
    size_t CountDroppedAnnouncements() const;
    // Calls made that have neither been answered nor ended.
    size_t CountCallsInFlight() const { return mCallsInFlight.load(); }
    // The calls this object keeps in flight at most, for wanted of them and the
    // process's soft limit of open descriptors: never more than half the limit, so
    // that a flood of calls leaves the rest of the program its files and sockets.
    static size_t BoundCalls(size_t wanted, uint64_t descriptorLimit);
    // The link of the device at the address and port, or null.
    NDcsConnectionToDevice* FindLink(const std::string& address, const std::string& port) const;
    // Ends the calls and destroys every link; nothing is linked afterwards.
    void Clear();

private:
    struct Device {
        std::string mAddress;
        std::string mPort;
        std::string mName;
    };
    struct Link {
        std::string mAddress;
        std::string mPort;
        std::unique_ptr<NDcsConnectionToDevice> mSession;
    };
    struct Call {
        Device mDevice;
        NUtils::NTcpCall mCall;
        int64_t mDeadlineNs;
        // A device that waited for a link; while it is called, the room it may take
        // is not offered to another waiting device.
        bool mWaited;
        // Its socket had news at the last wait.
        bool mAnswered = false;
    };

    static bool IsServing(const Link& link);
    static bool IsIdle(const Link& link);
    // Whether the device or link is the one at the address and port.
    template <class Entry>
    static bool Names(const Entry& entry, const std::string& address, const std::string& port)
    {
        return entry.mAddress == address && entry.mPort == port;
    }
    // Queues a request of the packet for the thread; microseconds, on the writer's thread.
    void Queue(const NDcsPacket& packet);
    // Queued announcements and, at the room check, waiting devices become calls, as long
    // as fewer than mMaxCalls are in flight.
    void StartCalls();
    // False when no announcement was queued.
    bool TakeAnnouncement(Device* device);
    // Calls the device, unless its link serves it, a call to it is in flight or there
    // is no room for it; false when no call went out.
    bool StartCall(const Device& device, bool waited);
    // Sleeps until a call's socket has news, the next deadline comes (a call's time-out,
    // the room check while devices wait), an announcement is queued, the clock is moved
    // by hand or the stop.
    void WaitForCalls();
    // Marks the calls whose sockets have news within the time (0: now), and takes a wake
    // that is due.
    void LookAtCalls(int timeoutMs);
    int64_t NextDeadlineNs() const;
    // Calls that connected get their link, calls past their time-out end.
    void SettleCalls();
    // Whether the call has ended (answered, refused or timed out), handled then.
    bool Settle(Call& call, int64_t nowNs);
    // The device answered: it gets its link back, a new one or the place of one.
    NOutcome LinkDevice(const Device& device, NUtils::NTcpCall connected);
    // Every link serves a device: the device is remembered, to be called once one frees.
    // Under mLinksLock.
    NOutcome Refuse(const Device& device);
    std::vector<Link>::iterator LinkOf(const Device& device);
    // The session the next new device is linked with, made when there is none.
    NDcsConnectionToDevice& Spare();
    // The link a new device may take the place of, or the end of the list.
    std::vector<Link>::iterator FindRoom();
    // Links a new device may have: free places, links that lost their device or whose
    // device is idle.
    size_t CountRooms();
    // The devices that wait, oldest first, as long as there is room.
    void CallWaitingDevices();
    void Remember(const Device& device);
    void Forget(const Device& device);
    // The session's TCP transport runs on the call the device answered.
    NOutcome Dial(NDcsConnectionToDevice& session, const Device& device, NUtils::NTcpCall connected) const;
    void Ring();
    void DropEverything();
    void WakeForStop() override;

    const NDcsEnvironment mEnvironment;
    NDcsOptions* mOptions;
    const size_t mMaxLinks;
    const size_t mMaxCalls;
    std::shared_ptr<NDcsUdpServer> mServer;

    // The thread alone changes the list; the lock lets other threads look at it.
    mutable std::mutex mLinksLock;
    std::vector<Link> mLinks;
    // The session the next new device that answers is linked with: one whose link
    // could not be started leaves it unused for the next.
    std::unique_ptr<NDcsConnectionToDevice> mSpare;

    // The thread's own.
    std::vector<Call> mCalls;
    std::atomic<size_t> mCallsInFlight{0};

    // An announcement, the stop and a move of the clock by hand make it readable; the
    // thread polls it with the calls' sockets.
    NFileDescriptor mWakeEvent;
    mutable std::mutex mQueueLock;
    NTickCondition mClockMoves{mQueueLock, [this] { Ring(); }};
    std::deque<Device> mPending;
    std::deque<Device> mWaiting;
    size_t mDropped = 0;
    int64_t mNextRoomCheckMs = 0;

    // The links go once the thread has ended.
    NWorker mWorker{*this, [this] { DropEverything(); }};
};
