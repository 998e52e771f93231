#pragma once

#include "dcs/NDcsConnectionToDevice.h"
#include "dcs/NDcsEnvironment.h"
#include "dcs/NDcsUdpServer.h"
#include "utils/NObserver.h"
#include "utils/NThreadNew.h"
#include "utils/NTickCondition.h"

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
// The thread that writes the announcement (the discovery server's) only queues it:
// the call, which may wait for the connect time-out of the TCP client, is made by
// this object's own thread, one device after the other. A device refused because
// every link serves one is remembered, and called once a link frees.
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
    NDcsDiscoveryLinks(const NDcsEnvironment& environment, NDcsOptions* options, size_t maxLinks = MAX_LINKS);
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
    // The next queued announcement, after waiting for one or for the room check; false
    // when there is none.
    bool TakeAnnouncement(Device* device);
    NOutcome Handle(const Device& device);
    // Every link serves a device: the device is remembered, to be called once one frees.
    // Under mLinksLock.
    NOutcome Refuse(const Device& device);
    // The link a new device may take the place of, or the end of the list.
    std::vector<Link>::iterator FindRoom();
    bool HasRoom();
    // The devices that wait, oldest first, as long as there is room.
    void CallWaitingDevices();
    void Remember(const Device& device);
    void Forget(const Device& device);
    NOutcome Dial(NDcsConnectionToDevice& session, const Device& device) const;
    void DropEverything();
    void WakeForStop() override;

    const NDcsEnvironment mEnvironment;
    NDcsOptions* mOptions;
    const size_t mMaxLinks;
    std::shared_ptr<NDcsUdpServer> mServer;

    // The thread alone changes the list; the lock lets other threads look at it.
    mutable std::mutex mLinksLock;
    std::vector<Link> mLinks;
    // The session the next new device is called with: one that could not be reached
    // leaves it unused for the next.
    std::unique_ptr<NDcsConnectionToDevice> mSpare;

    mutable std::mutex mQueueLock;
    NTickCondition mWake{mQueueLock};
    std::deque<Device> mPending;
    std::deque<Device> mWaiting;
    size_t mDropped = 0;
    int64_t mNextRoomCheckMs = 0;

    // The links go once the thread has ended.
    NWorker mWorker{*this, [this] { DropEverything(); }};
};
