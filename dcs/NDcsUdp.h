#pragma once

#include "dcs/NDcsIo.h"
#include "dcs/NDcsUdpClient.h"
#include "dcs/NDcsUdpServer.h"

#include <memory>

// The UDP transport of discovery. In the host role with Auto-Connect it holds a
// discovery server that it neither opens nor starts (the device-link listener runs
// the one that listens); in the device role with Auto-Connect it holds the client
// that broadcasts the tracer's request; otherwise nothing.
class NDcsUdp : public NDcsIo {
public:
    // Throws NWUtilsException when the broadcast socket cannot be made ready.
    explicit NDcsUdp(const NDcsEnvironment& environment);
    ~NDcsUdp() override;

    // With a server: it has a sender; without one: true.
    bool HasConnection() const override;
    StreamPair GetStreams() const override;
    void AttachObserver(NObserver* observer) override;
    void DetachObserver(NObserver* observer) override;

    const std::shared_ptr<NDcsUdpServer>& GetServer() const { return mServer; }
    const std::shared_ptr<NDcsUdpClient>& GetClient() const { return mClient; }

private:
    std::shared_ptr<NDcsUdpClient> mClient;
    std::shared_ptr<NDcsUdpServer> mServer;
};
