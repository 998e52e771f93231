#pragma once

#include "dcs/NDcsConnectionToDevice.h"
#include "dcs/NDcsEnvironment.h"
#include "dcs/NDcsUdpServer.h"
#include "utils/NObserver.h"

#include <cstddef>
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
class NDcsDiscoveryLinks : public NObserver {
public:
    static constexpr size_t MAX_LINKS = 10;

    enum NOutcome {
        // Not a connection request, or one that names no address or port.
        NOT_A_REQUEST,
        // The device's link is up.
        KEPT,
        RECONNECTED,
        LINKED,
        // Every link serves a device.
        FULL,
        // The device could not be reached.
        FAILED,
    };

    // The environment of the host role for the Ethernet block, and that block.
    NDcsDiscoveryLinks(const NDcsEnvironment& environment, NDcsOptions* options, size_t maxLinks = MAX_LINKS);
    ~NDcsDiscoveryLinks() override;
    NDcsDiscoveryLinks(const NDcsDiscoveryLinks&) = delete;
    NDcsDiscoveryLinks& operator=(const NDcsDiscoveryLinks&) = delete;

    // Handles the requests that reach the server's input stream from now on.
    void Listen(std::shared_ptr<NDcsUdpServer> server);
    void StopListening();
    // A request in the discovery server's input stream, on the thread that wrote it.
    void UpdateObserver(NObservable* source, void* hint) override;

    NOutcome HandleAnnouncement(const NDcsPacket& packet);

    size_t CountLinks() const;
    // The link of the device at the address and port, or null.
    NDcsConnectionToDevice* FindLink(const std::string& address, const std::string& port) const;
    // Destroys every link.
    void Clear();

private:
    struct Link {
        std::string mAddress;
        std::string mPort;
        std::unique_ptr<NDcsConnectionToDevice> mSession;
    };

    static bool IsServing(const Link& link);
    static bool IsIdle(const Link& link);
    // The link a new device may take the place of, or the end of the list.
    std::vector<Link>::iterator FindRoom();
    NOutcome Connect(Link& link, const std::string& device);

    const NDcsEnvironment mEnvironment;
    NDcsOptions* mOptions;
    const size_t mMaxLinks;
    std::shared_ptr<NDcsUdpServer> mServer;
    mutable std::mutex mLinksLock;
    std::vector<Link> mLinks;
};
