/*
 * Chooses one end of a TCP link, server or client, and answers the transport's questions through
 * it. With a server the calls are forwarded, because the stream pair to use changes with the peer
 * being served. With a client the pair inherited from NDcsIo carries the bytes and the NDcsIo
 * versions answer. A role and connection type that match neither case leave both pointers null,
 * and the calls fall to NDcsIo as well.
 */
#include "dcs/NDcsTcp.h"

#include "dcs/NDcsElement.h"
#include "dcs/NDcsOptions.h"
#include "utils/NWException.h"

#include <utility>

NDcsTcp::NDcsTcp(const NDcsEnvironment& environment) : NDcsIo(environment)
{
    const int connection = mEnvironment.mConnectionType;
    const bool callerRoles = connection == NDcsOptions::CONNECTION_AUTO || connection == NDcsOptions::CONNECTION_LOCAL;
    const bool remote = connection == NDcsOptions::CONNECTION_REMOTE;
    if (mEnvironment.mRoleType == NDcsOptions::ROLE_DEVICE) {
        if (callerRoles) {
            MakeServer();
        } else if (remote) {
            MakeClient(nullptr);
        }
    } else if (mEnvironment.mRoleType == NDcsOptions::ROLE_HOST) {
        if (callerRoles) {
            MakeClient(nullptr);
        } else if (remote) {
            MakeServer();
        }
    }
}

// Role and connection type are not consulted here: the call already exists. MakeClient moves it
// out of this by-value parameter.
NDcsTcp::NDcsTcp(const NDcsEnvironment& environment, NUtils::NTcpCall connected) : NDcsIo(environment)
{
    MakeClient(&connected);
}

NDcsTcp::~NDcsTcp()
{
    NDcsElement::Echo("~NDcsTcp()");
    mServer.reset();
    mClient.reset();
    mClientWatch.reset();
}

void NDcsTcp::MakeServer()
{
    NDcsElement::Echo("Create NDcsTcpServer for " + mEnvironment.mAddress + " : " + mEnvironment.mPort);
    // As the device of a host the tracer opens every exchange; as the host of
    // devices it answers theirs.
    const NDcsTcpServer::Opener opener = mEnvironment.mRoleType == NDcsOptions::ROLE_DEVICE
                                             ? NDcsTcpServer::Opener::TRACER
                                             : NDcsTcpServer::Opener::PEER;
    // The fresh pair keeps the server's streams non-null before a peer comes; an observer attached
    // that early is put on this input.
    auto server = std::make_shared<NDcsTcpServer>(mEnvironment.mAddress, mEnvironment.mPort, opener,
                                                  std::make_shared<NUtils::NInputStream>(),
                                                  std::make_shared<NUtils::NOutputStream>());
    server->Open();
    // Set only after Open has returned, so a throw from it leaves mServer null.
    mServer = std::move(server);
}

void NDcsTcp::MakeClient(NUtils::NTcpCall* connected)
{
    NDcsElement::Echo("Create NDcsTcpClient for " + mEnvironment.mAddress + " " + mEnvironment.mPort);
    auto client = std::make_shared<NDcsTcpClient>(mEnvironment.mAddress, mEnvironment.mPort, "DCS_Tcp_Client");
    client->mName = "NDcsTcp";
    // The client shares this transport's own streams, which is why NoteCheckedFrame can recognise
    // the peer by comparing the input's address with mInputStream.
    client->mInputStream = mInputStream;
    client->mOutputStream = mOutputStream;
    try {
        if (connected != nullptr) {
            client->Adopt(std::move(*connected));
        } else {
            client->Connect();
        }
    } catch (const NUtils::NWException& error) {
        // Logged and passed on. The members are assigned only after a successful connection, so
        // mClient and mClientWatch are still null here.
        NDcsElement::Echo("Unable to open tcp client because of " + error.GetStringTranslatedForUI());
        throw;
    }
    mClientWatch = std::make_unique<NDcsPeerWatch>();
    mClient = std::move(client);
}

bool NDcsTcp::HasConnection() const
{
    return mServer ? mServer->HasConnection() : true;
}

NDcsIo::StreamPair NDcsTcp::GetStreams() const
{
    return mServer ? mServer->GetStreams() : NDcsIo::GetStreams();
}

void NDcsTcp::AttachObserver(NObserver* observer)
{
    if (mServer) {
        mServer->AddInputObserver(observer);
    } else {
        NDcsIo::AttachObserver(observer);
    }
}

void NDcsTcp::DetachObserver(NObserver* observer)
{
    if (mServer) {
        mServer->RemoveInputObserver(observer);
    } else {
        NDcsIo::DetachObserver(observer);
    }
}

// The input is matched by identity, not content. A frame from some other stream leaves the called
// peer's idle time as it is.
void NDcsTcp::NoteCheckedFrame(const NUtils::NInputStream& input)
{
    if (mServer) {
        mServer->NoteCheckedFrame(input);
    } else if (mClientWatch && &input == mInputStream.get()) {
        mClientWatch->NoteCheckedFrame();
    }
}

NDcsIo::StreamPair NDcsTcp::StreamsToAsk()
{
    return mServer ? mServer->StreamsToAsk() : NDcsIo::StreamsToAsk();
}

// There is no fallback without a server: no place is contested, so an answer changes nothing.
void NDcsTcp::NoteAnswered(const NUtils::NInputStream& input)
{
    if (mServer) {
        mServer->NoteAnswered(input);
    }
}

NDcsIo::StreamPair NDcsTcp::PassOver(const NUtils::NInputStream& input)
{
    return mServer ? mServer->PassOver(input) : NDcsIo::PassOver(input);
}

bool NDcsTcp::IsStranger(const NUtils::NInputStream& input) const
{
    return mServer ? mServer->IsStranger(input) : NDcsIo::IsStranger(input);
}

bool NDcsTcp::HasLeft(const NUtils::NInputStream& input) const
{
    return mServer ? mServer->HasLeft(input) : NDcsIo::HasLeft(input);
}
