#pragma once

#include "dcs/NDcsIo.h"
#include "dcs/NDcsPeerWatch.h"
#include "dcs/NDcsTcpClient.h"
#include "dcs/NDcsTcpServer.h"

#include <memory>

// The TCP transport. By role and connection type it listens (device role with
// Auto-Connect or Local, host role with Remote), calls the peer (device role with
// Remote, host role with Auto-Connect or Local) or holds nothing.
class NDcsTcp : public NDcsIo {
public:
    // Throws NWUtilsException with an ETH_* key when the server cannot be opened or
    // the client cannot connect; nothing of it is left then.
    explicit NDcsTcp(const NDcsEnvironment& environment);
    // A transport that calls its peer, on a call to the environment's address and port
    // that the caller has seen through; throws as above when it did not connect.
    NDcsTcp(const NDcsEnvironment& environment, NUtils::NTcpCall connected);
    ~NDcsTcp() override;

    // With a server: a peer is connected; without one: true.
    bool HasConnection() const override;
    StreamPair GetStreams() const override;
    void AttachObserver(NObserver* observer) override;
    void DetachObserver(NObserver* observer) override;
    // Counts for the called peer or for the peer the server serves, when the input is theirs.
    void NoteCheckedFrame(const NUtils::NInputStream& input) override;
    // With a server, its peers' answers decide who is asked and who has the link; a
    // called peer is the only one.
    StreamPair StreamsToAsk() override;
    void NoteAnswered(const NUtils::NInputStream& input) override;
    StreamPair PassOver(const NUtils::NInputStream& input) override;
    bool IsStranger(const NUtils::NInputStream& input) const override;
    bool HasLeft(const NUtils::NInputStream& input) const override;

    const std::shared_ptr<NDcsTcpServer>& GetServer() const { return mServer; }
    const std::shared_ptr<NDcsTcpClient>& GetClient() const { return mClient; }
    bool IsClientConnected() const { return mClient && mClient->IsConnected(); }
    // The called peer has sent no frame whose CRC checked, and that the session took,
    // for longer than the limit of NDcsPeerWatch since it was called; false without a client.
    bool IsCalledPeerIdle() const { return mClientWatch && mClientWatch->IsIdle(); }

private:
    void MakeServer();
    // Connects the client itself, or adopts the call when there is one.
    void MakeClient(NUtils::NTcpCall* connected);

    std::shared_ptr<NDcsTcpClient> mClient;
    std::shared_ptr<NDcsTcpServer> mServer;
    std::unique_ptr<NDcsPeerWatch> mClientWatch;
};
