/*
 * The constructor settles once, from connection type and role, whether a server, a client or
 * neither exists. The other methods test only mServer: with a server they use its connections and
 * streams, and without one they fall back to the streams of NDcsIo.
 */
#include "dcs/NDcsUdp.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsOptions.h"

NDcsUdp::NDcsUdp(const NDcsEnvironment& environment) : NDcsIo(environment)
{
    if (mEnvironment.mConnectionType != NDcsOptions::CONNECTION_AUTO) {
        return;
    }
    if (mEnvironment.mRoleType == NDcsOptions::ROLE_HOST) {
        NDcsElement::Echo("Create NDcsUdpServer");
        mServer = std::make_shared<NDcsUdpServer>(mEnvironment.mAddress, NDcsUdpServer::DISCOVERY_PORT);
    } else if (mEnvironment.mRoleType == NDcsOptions::ROLE_DEVICE) {
        NDcsElement::Echo("Create NDcsUdpClient");
        auto client = std::make_shared<NDcsUdpClient>("", NDcsUdpServer::DISCOVERY_PORT, "DCS_Udp_Client");
        client->mName = "NDcsUdp";
        // The client works on the streams this object already holds, and both are in place before
        // Connect runs.
        client->mInputStream = mInputStream;
        client->mOutputStream = mOutputStream;
        client->Connect();
        mClient = std::move(client);
    }
}

NDcsUdp::~NDcsUdp()
{
    mServer.reset();
    mClient.reset();
}

bool NDcsUdp::HasConnection() const
{
    return mServer ? !mServer->GetConnections().empty() : true;
}

NDcsIo::StreamPair NDcsUdp::GetStreams() const
{
    return mServer ? NDcsIo::StreamPair{mServer->mInputStream, mServer->mOutputStream} : NDcsIo::GetStreams();
}

void NDcsUdp::AttachObserver(NObserver* observer)
{
    AttachToStream(*GetStreams().first, observer);
}

void NDcsUdp::DetachObserver(NObserver* observer)
{
    // mServer is set only in the constructor, so this resolves to the same source as
    // AttachObserver did.
    DetachFromStream(*GetStreams().first, observer);
}
