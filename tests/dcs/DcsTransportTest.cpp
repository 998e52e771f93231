/*
 * Runs connections over loopback sockets, a pseudo-terminal and files, and checks which transports
 * each role gets, how a peer's bytes become frames of the session, and which of several peers a
 * TCP server serves. EthernetLink turns options into an environment and a connection, and
 * ListeningTracer puts a listening host with helpers for its peers on top. Transports work in the
 * background, so a test sets them up, waits until the server listens, connects, and waits again
 * for the effect. Idle limits run on a clock moved by hand, while WaitFor and the drains use real
 * time. A change of the active stream pair is the sign that another peer is served.
 */
#include "dcs/NDcsConnection.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsFile.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsPeerWatch.h"
#include "dcs/NDcsTcpServer.h"
#include "dcs/NDcsUdpServer.h"
#include "utils/NStreamLock.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace {

using DcsLinkTest::Channel;
using DcsLinkTest::ErrorOf;
using DcsLinkTest::HandClock;
using DcsLinkTest::Frame;
using DcsLinkTest::RecordsOf;
using DcsLinkTest::SleepMs;
using DcsLinkTest::WaitFor;

// Copies the buffer under the stream's lock, since a transport may be filling it meanwhile.
// Nothing is consumed, so a test can poll repeatedly and still compare everything that has arrived
// and was not yet read.
std::string Contents(NUtils::NIoStream& stream)
{
    const NUtils::NStreamLock hold(stream);
    return std::string(stream.mBuffer.begin(), stream.mBuffer.end());
}

// Stands in for the session's own writing: bytes put in an output stream are picked up and sent by
// the transport that owns it.
void Append(NUtils::NIoStream& stream, const std::string& bytes)
{
    const NUtils::NStreamLock hold(stream);
    stream.Write(bytes);
}

// A connection of the role over Ethernet, its options and the environment the
// builder makes of them, addressed at 127.0.0.1 and the port.
class EthernetLink {
public:
    // Opens nothing yet. Sockets are made by SetUpTransports, which the tests call themselves so
    // that they can catch its error.
    EthernetLink(int role, int connection, int port, const std::string& address = "127.0.0.1")
    {
        mOptions.mDcsRoleType.GoToID(role);
        mOptions.mConnection.GoToID(connection);
        mOptions.mIpAddress.SetValue(address);
        mOptions.mPort.SetValue(port);
        NDcsEnvironment environment;
        // The options must be complete at this point, because the builder makes the environment
        // from them. An empty address is legal and stands for the machine's own.
        if (role == NDcsOptions::ROLE_HOST) {
            NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, mOptions, false);
        } else {
            NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, mOptions, false);
        }
        // The kind of connection names the other end: a host talks to a device, and a device to a
        // host.
        mLink = std::make_unique<NDcsConnection>(environment, &mOptions,
                                                 role == NDcsOptions::ROLE_HOST ? DCS_CONNECTION_TO_DEVICE
                                                                                : DCS_CONNECTION_TO_HOST,
                                                 "Link");
    }
    NDcsConnection& operator*() { return *mLink; }
    NDcsConnection* operator->() { return mLink.get(); }
    NDcsOptions& Options() { return mOptions; }

private:
    // Declared before the link, which is given its address, so that it is destroyed after it. For
    // the same reason an EthernetLink must stay where it was built.
    NDcsOptions mOptions{DCS_OPTIONS_ETHERNET};
    std::unique_ptr<NDcsConnection> mLink;
};

TEST(DcsTransports, EachRoleAndConnectionGetsItsTransports)
{
    // EMPTY_TCP is a transport object with neither server nor client in it; NO_TCP means that
    // there is no object at all. The difference decides which transport is active.
    enum Tcp { NO_TCP, EMPTY_TCP, SERVER, CLIENT };
    // UNSTARTED_SERVER exists but has no socket yet, so setting up the link does not occupy the
    // discovery port.
    enum Udp { EMPTY_UDP, UNSTARTED_SERVER };
    struct Case {
        int role;
        int connection;
        Udp udp;
        Tcp tcp;
        bool tcpActive;
    };
    // Only the host that connects automatically goes without TCP: it waits for devices to announce
    // themselves, and UDP is active until a TCP transport is added.
    const Case cases[] = {
        {NDcsOptions::ROLE_DEVICE, NDcsOptions::CONNECTION_LOCAL, EMPTY_UDP, SERVER, true},
        {NDcsOptions::ROLE_DEVICE, NDcsOptions::CONNECTION_REMOTE, EMPTY_UDP, CLIENT, true},
        {NDcsOptions::ROLE_DEVICE, NDcsOptions::CONNECTION_NONE, EMPTY_UDP, EMPTY_TCP, true},
        {NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_AUTO, UNSTARTED_SERVER, NO_TCP, false},
        {NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_LOCAL, EMPTY_UDP, CLIENT, true},
        {NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_REMOTE, EMPTY_UDP, SERVER, true},
        {NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_NONE, EMPTY_UDP, EMPTY_TCP, true},
    };
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    for (const Case& c : cases) {
        const std::string label = "role " + std::to_string(c.role) + " connection " + std::to_string(c.connection);
        DcsLinkTest::Listener peer;
        // A client connects within SetUpTransports, so its row needs a peer that already listens.
        // A server needs the opposite, a port that nobody holds.
        const int port = c.tcp == CLIENT ? peer.Port() : DcsLinkTest::FreePort();
        EthernetLink link(c.role, c.connection, port);
        ASSERT_EQ(ErrorOf([&] { link->SetUpTransports(); }), "(nothing thrown)") << label;

        const auto udp = link->GetUdpTransport();
        ASSERT_NE(udp, nullptr) << label;
        EXPECT_EQ(udp->GetClient(), nullptr) << label;
        EXPECT_EQ(udp->GetServer() != nullptr, c.udp == UNSTARTED_SERVER) << label;
        if (udp->GetServer()) {
            // A socket of -1 means not opened. The port is the discovery port, not the one from
            // the options.
            EXPECT_EQ(udp->GetServer()->mSocket.load(), -1) << label;
            EXPECT_EQ(udp->GetServer()->mPort, "33511") << label;
        }
        const auto tcp = link->GetTcpTransport();
        ASSERT_EQ(tcp != nullptr, c.tcp != NO_TCP) << label;
        if (tcp) {
            EXPECT_EQ(tcp->GetServer() != nullptr, c.tcp == SERVER) << label;
            EXPECT_EQ(tcp->GetClient() != nullptr, c.tcp == CLIENT) << label;
        }
        if (c.tcp == SERVER) {
            EXPECT_EQ(tcp->GetServer()->mHost, "127.0.0.1") << label;
            EXPECT_EQ(tcp->GetServer()->mPort, std::to_string(port)) << label;
            EXPECT_FALSE(tcp->HasConnection()) << label;
            // The server begins to listen in the background; connecting earlier could be refused.
            ASSERT_TRUE(WaitFor([&] { return tcp->GetServer()->IsListening(); })) << label;
            Channel client = DcsLinkTest::Connect(port);
            EXPECT_TRUE(WaitFor([&] { return tcp->HasConnection(); })) << label;
        }
        if (c.tcp == CLIENT) {
            EXPECT_TRUE(peer.Accept(2000).IsOpen()) << label;
            EXPECT_TRUE(tcp->IsClientConnected()) << label;
            EXPECT_TRUE(tcp->HasConnection()) << label;
        }
        const std::shared_ptr<NDcsIo> active = link->GetActiveConnection(true);
        // An empty TCP transport still goes before UDP, so the rows without a connection expect it
        // too. The cast gives both branches of the conditional a common pointer type.
        EXPECT_EQ(active.get(), c.tcpActive ? static_cast<NDcsIo*>(tcp.get()) : udp.get()) << label;
    }
}

// The only test that listens on the discovery port: tests run side by side, and a
// datagram reaches one listener of a port only.
TEST(DcsTransports, DeviceRoleAutoConnectAnnouncesItselfAndListens)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    // Opened before the link, so that the first announcement finds a listener.
    DcsLinkTest::Datagrams discovery(33511);
    ASSERT_TRUE(discovery.IsOpen());
    {
        // The scope destroys this link before a second one announces itself to the same discovery
        // socket.
        const int port = DcsLinkTest::FreePort();
        // With the address left empty, the device has to find its own for the announcement; on
        // this network that is 127.0.0.1.
        EthernetLink link(NDcsOptions::ROLE_DEVICE, NDcsOptions::CONNECTION_AUTO, port, "");
        link->SetUpTransports();
        const auto udp = link->GetUdpTransport();
        const auto tcp = link->GetTcpTransport();
        ASSERT_NE(udp, nullptr);
        ASSERT_NE(tcp, nullptr);
        EXPECT_NE(udp->GetClient(), nullptr);
        EXPECT_EQ(udp->GetServer(), nullptr);
        EXPECT_EQ(tcp->GetClient(), nullptr);
        ASSERT_NE(tcp->GetServer(), nullptr);
        EXPECT_EQ(link->GetActiveConnection(true).get(), tcp.get());

        const std::string datagram = discovery.Receive(3000);
        EXPECT_TRUE(DcsLinkTest::HasValidCrc(datagram));
        // The list is compared whole: identity fields that are empty must not appear as empty
        // records.
        const std::vector<std::string> records = {"REQ=CON", "IP=127.0.0.1", "PORT=" + std::to_string(port),
                                                  "DEV=TRC", "VEN=QTV"};
        EXPECT_EQ(RecordsOf(datagram), records);
        // The server listens on the announced address and port.
        EXPECT_EQ(tcp->GetServer()->mHost, "127.0.0.1");
        EXPECT_EQ(tcp->GetServer()->mPort, std::to_string(port));
        ASSERT_TRUE(WaitFor([&] { return tcp->GetServer()->IsListening(); }));
        Channel host = DcsLinkTest::Connect(port);
        EXPECT_TRUE(host.IsOpen());
        EXPECT_TRUE(WaitFor([&] { return tcp->HasConnection(); }));
    }
    // The rest of the identity goes out where it is set.
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    options.mConnection.GoToID(NDcsOptions::CONNECTION_AUTO);
    const int port = DcsLinkTest::FreePort();
    options.mPort.SetValue(port);
    NDcsEnvironment environment;
    // The identity is filled in after the builder has run and before the connection is made from
    // the environment. The announcement then carries the three extra records behind the five known
    // ones.
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, false);
    environment.mModel = "ZDR";
    environment.mModelName = "Zandor";
    environment.mSerialNumber = "1234";
    NDcsConnection link(environment, &options, DCS_CONNECTION_TO_HOST, "DcsToHost");
    link.SetUpTransports();
    const std::vector<std::string> records = {"REQ=CON", "IP=127.0.0.1", "PORT=" + std::to_string(port),
                                              "DEV=TRC", "VEN=QTV", "MODEL=ZDR", "MNAME=Zandor", "SN=1234"};
    EXPECT_EQ(RecordsOf(discovery.Receive(3000)), records);
}

TEST(DcsTransports, HostRoleWithoutAddressCallsItsOwn)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    DcsLinkTest::Listener device;
    EthernetLink link(NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_LOCAL, device.Port(), "");
    link->SetUpTransports();
    // The resolved address is written back to the link's environment, where the empty one was.
    EXPECT_EQ(link->GetEnvironment().mAddress, "127.0.0.1");
    EXPECT_TRUE(device.Accept(2000).IsOpen());
}

TEST(DcsTransports, ClientThatCannotConnectLeavesNothing)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    // Nobody listens on a port that was just found free, so the connect fails during setup. The
    // link must not keep a transport without a working client.
    EthernetLink link(NDcsOptions::ROLE_DEVICE, NDcsOptions::CONNECTION_REMOTE, DcsLinkTest::FreePort());
    const std::string error = ErrorOf([&] { link->SetUpTransports(); });
    EXPECT_NE(error.find("ETH_SOCKET_CONNECT_FAILED"), std::string::npos) << error;
    EXPECT_EQ(link->GetTcpTransport(), nullptr);
}

TEST(DcsTransports, NoPortTypeMakesNoTransport)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    NDcsOptions options(DCS_OPTIONS_NONE);
    for (const int role : {NDcsOptions::ROLE_DEVICE, NDcsOptions::ROLE_HOST}) {
        NDcsEnvironment environment;
        // The role is set directly, without the builder, so that only the options' port type
        // decides what is made.
        environment.mRoleType = role;
        NDcsConnection link(environment, &options, DCS_CONNECTION_TO_HOST, "Link");
        testing::internal::CaptureStdout();
        // ErrorOf catches what is thrown, so the capture of the output is ended in both cases.
        const std::string error = ErrorOf([&] { link.SetUpTransports(); });
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("no dcs io created"), std::string::npos);
        // Both roles print the message, but only the device treats the lack of a transport as an
        // error.
        if (role == NDcsOptions::ROLE_DEVICE) {
            EXPECT_NE(error.find("ERR_NO_CONNECTION_SETUP"), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "(nothing thrown)");
        }
        EXPECT_EQ(link.GetActiveConnection(false), nullptr);
    }
    // Without options nothing is made either.
    NDcsConnection bare(NDcsEnvironment(), nullptr, DCS_CONNECTION_TO_HOST, "Link");
    EXPECT_EQ(ErrorOf([&] { bare.SetUpTransports(); }), "(nothing thrown)");
    EXPECT_EQ(bare.GetActiveConnection(false), nullptr);
}

TEST(DcsTransports, SerialLineOverAPseudoTerminal)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    DcsLinkTest::Pty pty;
    ASSERT_FALSE(pty.SlavePath().empty());
    // The second number is the ID of a baud rate in the options, not a rate. The port has to take
    // over that same ID.
    const std::pair<int, int> cases[] = {
        {NDcsOptions::ROLE_DEVICE, 0}, {NDcsOptions::ROLE_DEVICE, 4}, {NDcsOptions::ROLE_HOST, 2}};
    // All cases share one pseudo-terminal; each link is local to its round, so it is gone before
    // the next one opens the line.
    for (const auto& [role, baud] : cases) {
        NDcsOptions options(DCS_OPTIONS_SERIAL);
        options.mDcsRoleType.GoToID(role);
        options.mSimulationSerialPort.SetValue(pty.SlavePath());
        options.mBaudRate.GoToID(baud);
        NDcsEnvironment environment;
        const bool host = role == NDcsOptions::ROLE_HOST;
        if (host) {
            NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, options, true);
        } else {
            NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, true);
        }
        NDcsConnection link(environment, &options, host ? DCS_CONNECTION_TO_DEVICE : DCS_CONNECTION_TO_HOST, "Link");
        link.SetUpTransports();
        EXPECT_EQ(link.GetTcpTransport(), nullptr);
        EXPECT_EQ(link.GetUdpTransport(), nullptr);
        const auto serial = link.GetSerialTransport();
        ASSERT_NE(serial, nullptr);
        EXPECT_EQ(link.GetActiveConnection(true).get(), serial.get());
        EXPECT_TRUE(serial->HasConnection());
        EXPECT_TRUE(serial->GetPort()->IsOpen());
        EXPECT_EQ(serial->GetPort()->mSetting.mBaud, baud);

        // The far end needs a thread of its own, because the send below waits for the
        // acknowledgement. It reads the whole frame first and only then acknowledges it.
        auto peer = std::async(std::launch::async, [&] {
            const std::string frame = pty.Master().ReadFrame(5000);
            pty.Master().SendAck();
            return frame;
        });
        NDcsPacket packet;
        packet.addRecord(std::make_unique<NDcsRecord>("REQ=INI"));
        EXPECT_EQ(ErrorOf([&] { link.SendPacketAndGetAck(&packet); }), "(nothing thrown)");
        // Waits for the far end to finish and compares the exact bytes, framing and checksum
        // included.
        EXPECT_EQ(peer.get(), Frame({"REQ=INI"}));
    }
}

TEST(DcsTransports, SerialDeviceThatDoesNotExistMovesNothing)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    NDcsOptions options(DCS_OPTIONS_SERIAL);
    options.mSimulationSerialPort.SetValue("/dev/no-such-serial-line");
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, true);
    NDcsConnection link(environment, &options, DCS_CONNECTION_TO_HOST, "DcsToHost");
    // Setup does not report the missing device. The transport exists with a closed port, which
    // callers have to ask about.
    EXPECT_EQ(ErrorOf([&] { link.SetUpTransports(); }), "(nothing thrown)");
    const auto serial = link.GetSerialTransport();
    ASSERT_NE(serial, nullptr);
    EXPECT_FALSE(serial->GetPort()->IsOpen());
    Append(*serial->GetOutputStream(), "bytes");
    // There is no event to wait for when nothing should happen, so the test allows time in which a
    // wrong write would empty the stream.
    SleepMs(300);
    EXPECT_EQ(Contents(*serial->GetOutputStream()), "bytes");
}

TEST(DcsTransports, TcpServerServesOnePeerAtATimeWithItsOwnStreams)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    const int port = DcsLinkTest::FreePort();
    EthernetLink link(NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_REMOTE, port);
    link->SetUpTransports();
    const auto server = link->GetTcpTransport()->GetServer();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(WaitFor([&] { return server->IsListening(); }));

    Channel first = DcsLinkTest::Connect(port);
    ASSERT_TRUE(WaitFor([&] { return server->HasConnection(); }));
    // The first stream of the pair holds what the peer sent, the second what goes out to it.
    // Keeping the pair lets the test look at the streams after the peer has left.
    const auto firstStreams = link->GetActiveConnection(true)->GetStreams();

    // A second peer while the first is served is turned away; nothing of it arrives.
    Channel second = DcsLinkTest::Connect(port, "127.0.0.2");
    EXPECT_TRUE(second.WaitClosed(3000));
    EXPECT_EQ(server->CountRefused(), 1u);
    second.Write("from the second peer");
    first.Write("from the first peer");
    // Compared for equality, so a single byte of the refused peer mixed in would fail.
    ASSERT_TRUE(WaitFor([&] { return Contents(*firstStreams.first) == "from the first peer"; }));

    // What was meant for the first and was still waiting when it left goes nowhere.
    first.Close();
    ASSERT_TRUE(WaitFor([&] { return !server->HasConnection(); }));
    // Goes to the old output stream, which no longer belongs to a connection. If the next peer
    // were given the same stream, it would receive an answer meant for someone else.
    Append(*firstStreams.second, "answer for the first peer");
    Channel third = DcsLinkTest::Connect(port);
    ASSERT_TRUE(WaitFor([&] { return server->HasConnection(); }));
    const auto thirdStreams = link->GetActiveConnection(true)->GetStreams();
    EXPECT_NE(thirdStreams.first, firstStreams.first);
    EXPECT_EQ(Contents(*thirdStreams.first), "");
    third.Write("from the third peer");
    EXPECT_TRUE(WaitFor([&] { return Contents(*thirdStreams.first) == "from the third peer"; }));
    // An empty drain shows that the leftover answer was not delivered to the newcomer.
    EXPECT_EQ(third.Drain(300), "");
    Append(*thirdStreams.second, "answer for the third peer");
    EXPECT_EQ(third.Drain(500), "answer for the third peer");
    EXPECT_EQ(Contents(*firstStreams.first), "from the first peer");

    // A peer from the address of the one served takes its place: the earlier one is
    // closed and the newcomer starts with streams of its own.
    Channel fourth = DcsLinkTest::Connect(port);
    EXPECT_TRUE(third.WaitClosed(3000));
    // HasConnection cannot show this change, since one peer follows another directly; a different
    // input stream can.
    ASSERT_TRUE(WaitFor([&] { return link->GetActiveConnection(true)->GetStreams().first != thirdStreams.first; }));
    const auto fourthStreams = link->GetActiveConnection(true)->GetStreams();
    EXPECT_EQ(Contents(*fourthStreams.first), "");
    // A session that still holds the old streams may answer late; the bytes must not reach the
    // peer that took the place.
    Append(*thirdStreams.second, "late answer for the third peer");
    EXPECT_EQ(fourth.Drain(300), "");
}

// The tracer as the host of devices that call it (Connection Remote), on the tick
// clock of the test. A device speaks first: its frames show it at work. (As the
// device of a laboratory host the tracer speaks first, and the host link's tests
// show how a host earns the link there.)
class ListeningTracer {
public:
    // Ends with the server running but perhaps not yet listening, so a test has to check
    // IsListening before it lets a peer call.
    ListeningTracer() : mPort(DcsLinkTest::FreePort()), mLink(NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_REMOTE, mPort)
    {
        mLink->SetUpTransports();
        mServer = mLink->GetTcpTransport()->GetServer();
    }
    bool IsListening() const { return mServer && WaitFor([&] { return mServer->IsListening(); }); }
    // A peer that calls from the address and is served, or a closed channel.
    Channel Served(const char* from = nullptr)
    {
        // Taken before the call. Each served peer gets streams of its own, so a different input
        // stream afterwards proves that this caller was given the place, not just that someone is
        // connected.
        const auto before = Streams().first;
        Channel peer = DcsLinkTest::Connect(mPort, from);
        const bool served = WaitFor([&] { return mServer->HasConnection() && Streams().first != before; }, 3000);
        return served ? std::move(peer) : Channel();
    }
    // A peer that calls from the address, shows a frame whose CRC checks and is
    // served, or a closed channel.
    Channel ShowsAndIsServed(const char* from = nullptr)
    {
        const auto before = Streams().first;
        Channel peer = DcsLinkTest::Connect(mPort, from);
        peer.SendFrame({"STATUS=0"});
        const bool served = WaitFor([&] { return Streams().first != before; }, 3000);
        // On failure the real channel goes out of scope and a closed one is returned, so a caller
        // needs to test only IsOpen.
        return served ? std::move(peer) : Channel();
    }
    // A peer that calls from the address and waits as a newcomer, or a closed channel.
    Channel Waits(const char* from)
    {
        // A caller becomes a newcomer only when the served peer has been idle past its limit;
        // before that it is refused and this returns a closed channel.
        Channel peer = DcsLinkTest::Connect(mPort, from);
        return WaitFor([&] { return mServer->HasNewcomer(); }, 3000) ? std::move(peer) : Channel();
    }
    // A peer that calls from the address, with a frame whose CRC checks or without
    // one, and is turned away at once.
    bool Refused(const char* from = nullptr, bool showing = false)
    {
        // Read before connecting, because the refusal may be counted at once. Both the closed
        // socket and a rise by exactly one are required, so a peer closed for another reason does
        // not pass.
        const size_t before = mServer->CountRefused();
        Channel peer = DcsLinkTest::Connect(mPort, from);
        if (showing) {
            peer.SendFrame({"STATUS=0"});
        }
        return peer.WaitClosed(3000) && mServer->CountRefused() == before + 1;
    }
    // The session takes the peer's frame and acknowledges it.
    bool Takes(Channel& peer, const std::vector<std::string>& records)
    {
        // The session is asked for the packet only after the end of one more frame has been
        // counted, so it does not have to wait for data. The acknowledgement is then read at the
        // peer's end, which shows that the answer travelled back on the same connection.
        const uint64_t before = mLink->CountFrameEnds();
        peer.SendFrame(records);
        if (!WaitFor([&] { return mLink->CountFrameEnds() == before + 1; })) {
            return false;
        }
        NDcsPacket packet;
        return ErrorOf([&] { mLink->GetPacketAndSendAck(&packet); }) == "(nothing thrown)" &&
               peer.ReadByte(2000) == DcsLinkTest::ACK;
    }
    // The tracer's bytes reach the peer, and the peer is still the one served.
    bool Reaches(Channel& peer, const std::string& bytes)
    {
        // Writes to whichever streams are active now, so the bytes arrive at this peer only while
        // it is the one served. Equality also rules out leftovers of an earlier peer.
        Append(*Streams().second, bytes);
        return peer.Drain(300) == bytes;
    }
    NDcsIo::StreamPair Streams() { return mLink->GetActiveConnection(true)->GetStreams(); }
    NDcsTcpServer& Server() { return *mServer; }
    NDcsConnection& Link() { return *mLink; }

private:
    // The order of the members matters: the directory and the loopback network must be in place
    // before the link is made and must outlive it, and the link's initializer uses the port.
    ZandorTest::ScratchDir mScratch;
    DcsLinkTest::LoopbackNetwork mNetwork;
    const int mPort;
    EthernetLink mLink;
    std::shared_ptr<NDcsTcpServer> mServer;
};

// None of what the guests send is a frame that the session took.
using DcsLinkTest::GuestBytes;

const std::vector<GuestBytes>& Squatters()
{
    // The number is the interval in milliseconds at which the bytes are repeated. The last entry
    // sends valid frames, but the session does not take them, so they must not count as work
    // either.
    static const std::vector<GuestBytes> squatters = {
        {"silent", 1000, ""},
        {"a byte a second, never a frame", 1000, "x"},
        {"FS, a byte and GS every 25 s", 25000, "\x1c" "x" "\x1d"},
        {"a frame without a CRC every 25 s", 25000, "\x1cSTATUS=0\r\n\x1e\x1d"},
        {"a frame whose CRC checks every 25 s, that nobody asked for", 25000, Frame({"STATUS=0"})},
    };
    return squatters;
}

TEST(DcsTransports, APeerThatCompletesNoFrameGivesWayToTheDeviceThatComesAfterTheLimit)
{
    const int64_t limitMs = NDcsPeerWatch::IDLE_LIMIT_MS;
    for (const GuestBytes& squatter : Squatters()) {
        SCOPED_TRACE(squatter.what);
        HandClock clock;
        ListeningTracer tracer;
        ASSERT_TRUE(tracer.IsListening());
        Channel guest = tracer.Served("127.0.0.2");
        ASSERT_TRUE(guest.IsOpen());
        const auto guestInput = tracer.Streams().first;
        size_t sent = 0;
        int64_t elapsedMs = 0;
        // Moves the clock in steps that end at each sending time or at the end of the wait. With
        // an interval of 25000, a first wait of 60000 makes steps of 25000, 25000 and 10000; a
        // following wait of 1000 is one step without a sending.
        const auto wait = [&](int64_t ms) {
            for (const int64_t until = elapsedMs + ms; elapsedMs < until;) {
                const int64_t step = std::min(squatter.everyMs - elapsedMs % squatter.everyMs, until - elapsedMs);
                clock.AdvanceMs(step);
                elapsedMs += step;
                if (elapsedMs % squatter.everyMs == 0 && !squatter.bytes.empty()) {
                    guest.Write(squatter.bytes);
                    sent += squatter.bytes.size();
                    // The bytes must have arrived before the clock moves on, or they would be
                    // timed too late. Nothing reads this stream, so its size is the sum of all
                    // that was sent.
                    ASSERT_TRUE(WaitFor([&] { return Contents(*guestInput).size() == sent; }));
                }
            }
        };

        // Up to the limit the guest keeps its place.
        wait(limitMs);
        EXPECT_TRUE(tracer.Refused());
        EXPECT_FALSE(guest.WaitClosed(100));

        // Past it, the device that comes next and shows a frame is served at once and
        // the guest is dropped, however recently it sent its bytes.
        wait(1000);
        Channel device = tracer.ShowsAndIsServed();
        ASSERT_TRUE(device.IsOpen()) << "the device was turned away";
        EXPECT_TRUE(guest.WaitClosed(3000));
        // Dropping a served peer is counted apart from refusing a caller.
        EXPECT_EQ(tracer.Server().CountDropped(), 1u);
        EXPECT_TRUE(tracer.Takes(device, {"STATUS=0"}));
        EXPECT_TRUE(tracer.Reaches(device, "for the device"));
    }
}

TEST(DcsTransports, APeerInAnExchangeKeepsItsPlaceUntilItHasBeenIdleForTheLimit)
{
    const int64_t limitMs = NDcsPeerWatch::IDLE_LIMIT_MS;
    // Work is recognised in both directions: in the second variant the tracer's request comes
    // first and the device acknowledges it before it answers.
    for (const bool deviceStarts : {true, false}) {
        SCOPED_TRACE(deviceStarts ? "the device sends frames" : "the tracer asks and the device answers");
        HandClock clock;
        ListeningTracer tracer;
        ASSERT_TRUE(tracer.IsListening());
        Channel device = tracer.Served();
        ASSERT_TRUE(device.IsOpen());
        for (int round = 0; round < 4; ++round) {
            // The exchange happens one second before the limit measured from the start of the
            // round, and the callers come one second after it. Over four rounds the link grows
            // four limits old, yet the device has been idle for only 1000 ms at each call.
            clock.AdvanceMs(limitMs - 1000);
            if (!deviceStarts) {
                Append(*tracer.Streams().second, Frame({"REQ=INI"}));
                ASSERT_EQ(RecordsOf(device.ReadFrame(2000)), std::vector<std::string>{"REQ=INI"}) << round;
                device.SendAck();
            }
            ASSERT_TRUE(tracer.Takes(device, {"STATUS=0"})) << round;
            clock.AdvanceMs(1000);
            EXPECT_TRUE(tracer.Refused("127.0.0.2")) << round;
            EXPECT_TRUE(tracer.Refused("127.0.0.2", true)) << round << ": a frame does not push a peer at work aside";
        }
        EXPECT_FALSE(device.WaitClosed(100));
        EXPECT_EQ(tracer.Server().CountDropped(), 0u);

        // Once it has been idle for longer, the next one that shows a frame takes its place.
        clock.AdvanceMs(limitMs);
        Channel next = tracer.ShowsAndIsServed("127.0.0.2");
        EXPECT_TRUE(next.IsOpen());
        EXPECT_TRUE(device.WaitClosed(3000));
    }
}

TEST(DcsTransports, ADeviceQuietBetweenJobsKeepsItsLinkAgainstANewcomerThatShowsNoFrame)
{
    // None of these may count as a shown frame. The literal is split before CRC because C is a
    // hexadecimal digit and would be read as part of the escape. In the last entry the filling
    // alone is as long as the largest packet, so name and framing push it over.
    const std::vector<GuestBytes> newcomers = {
        {"silent", 0, ""},
        {"FS, a byte and GS", 0, "\x1c" "x" "\x1d"},
        {"a frame without a CRC", 0, "\x1cSTATUS=0\r\n\x1e\x1d"},
        {"a frame with a wrong CRC", 0, "\x1cSTATUS=0\r\n\x1e" "CRC=1\r\n\x1d"},
        {"a frame that does not fit", 0, Frame({"REM=" + std::string(NDcsPacket::MAX_PACKET_BYTES, 'x')})},
    };
    for (const GuestBytes& newcomer : newcomers) {
        SCOPED_TRACE(newcomer.what);
        HandClock clock;
        ListeningTracer tracer;
        ASSERT_TRUE(tracer.IsListening());
        Channel device = tracer.Served();
        ASSERT_TRUE(device.IsOpen());
        ASSERT_TRUE(tracer.Takes(device, {"STATUS=0"}));
        const auto deviceStreams = tracer.Streams();
        // Long enough idle that a caller is no longer refused at once but may wait as a newcomer.
        clock.AdvanceMs(NDcsPeerWatch::IDLE_LIMIT_MS + 5000);

        // Taken before the newcomer calls, so that its later removal shows as exactly one more
        // refusal.
        const size_t refused = tracer.Server().CountRefused();
        Channel guest = tracer.Waits("127.0.0.2");
        ASSERT_TRUE(guest.IsOpen());
        guest.Write(newcomer.bytes);
        // Exactly at the newcomer's limit both connections must still be open; the single
        // millisecond added below is what ends the wait.
        clock.AdvanceMs(NDcsTcpServer::NEWCOMER_LIMIT_MS);
        EXPECT_FALSE(device.WaitClosed(1500)) << "the device lost its link";
        EXPECT_FALSE(guest.WaitClosed(100)) << "dropped before its limit";

        clock.AdvanceMs(1);
        EXPECT_TRUE(guest.WaitClosed(3000)) << "the newcomer stayed past its limit";
        EXPECT_EQ(tracer.Server().CountRefused(), refused + 1);
        EXPECT_FALSE(tracer.Server().HasNewcomer());
        // The whole pair is compared, so neither direction may have been switched to the newcomer,
        // even for the bytes it sent.
        EXPECT_TRUE(tracer.Streams() == deviceStreams) << "the newcomer's streams were served";
        EXPECT_EQ(tracer.Server().CountDropped(), 0u);
        // The next answer goes to the device, and the device's next frame is taken.
        EXPECT_TRUE(tracer.Reaches(device, Frame({"JOB=1"})));
        // A real exchange after the attempt: the quiet device was not harmed by having been a
        // candidate for replacement.
        EXPECT_TRUE(tracer.Takes(device, {"STATUS=0"}));
    }
}

TEST(DcsTransports, ANewcomerThatShowsAFrameTakesThePlaceOfAQuietPeer)
{
    HandClock clock;
    ListeningTracer tracer;
    ASSERT_TRUE(tracer.IsListening());
    Channel quiet = tracer.Served();
    ASSERT_TRUE(quiet.IsOpen());
    clock.AdvanceMs(NDcsPeerWatch::IDLE_LIMIT_MS + 5000);

    // It may take its time to show one, within its limit.
    Channel next = tracer.Waits("127.0.0.2");
    ASSERT_TRUE(next.IsOpen());
    clock.AdvanceMs(NDcsTcpServer::NEWCOMER_LIMIT_MS - 1000);
    // Noted before the write, since the change can follow as soon as the frame is complete.
    const auto before = tracer.Streams();
    // The incomplete frame in front must neither disqualify the newcomer nor hide the valid one
    // behind it.
    next.Write("\x1c" "x" "\x1d" + Frame({"JOB=7"}));
    ASSERT_TRUE(WaitFor([&] { return tracer.Streams() != before; }, 3000)) << "the newcomer was not served";
    EXPECT_TRUE(quiet.WaitClosed(3000));
    EXPECT_EQ(tracer.Server().CountDropped(), 1u);
    EXPECT_FALSE(tracer.Server().HasNewcomer());

    // The frame that showed it is the session's first, and what the tracer sends reaches it.
    NDcsPacket shown;
    // The server has already looked at this frame to judge the newcomer. It must still be
    // delivered, or the device would wait for an acknowledgement of its first message; the broken
    // bytes before it are passed over.
    EXPECT_EQ(ErrorOf([&] { tracer.Link().GetPacketAndSendAck(&shown); }), "(nothing thrown)");
    EXPECT_EQ(shown.FirstValueOf("JOB"), "7");
    EXPECT_EQ(next.ReadByte(2000), DcsLinkTest::ACK);
    EXPECT_TRUE(tracer.Reaches(next, "for the newcomer"));
    EXPECT_EQ(quiet.Drain(100), "");
}

TEST(DcsTransports, ANewcomerIsServedWhenThePeerItWaitedForLeaves)
{
    HandClock clock;
    ListeningTracer tracer;
    ASSERT_TRUE(tracer.IsListening());
    Channel quiet = tracer.Served();
    ASSERT_TRUE(quiet.IsOpen());
    clock.AdvanceMs(NDcsPeerWatch::IDLE_LIMIT_MS + 5000);
    Channel next = tracer.Waits("127.0.0.2");
    ASSERT_TRUE(next.IsOpen());
    // The newcomer has shown no frame in this test. The place becomes free because the quiet peer
    // leaves, and then waiting is enough.
    const auto before = tracer.Streams();
    quiet.Close();
    ASSERT_TRUE(WaitFor([&] { return tracer.Streams() != before; }, 3000)) << "the newcomer was not served";
    EXPECT_TRUE(tracer.Reaches(next, "for the newcomer"));
    // The quiet peer left by itself, so it does not count as dropped.
    EXPECT_EQ(tracer.Server().CountDropped(), 0u);
}

TEST(DcsTransports, TheSessionHearsEveryPeerOfItsServer)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    const int port = DcsLinkTest::FreePort();
    // Here the tracer is the device and still runs the server, since a local connection in this
    // role listens.
    EthernetLink link(NDcsOptions::ROLE_DEVICE, NDcsOptions::CONNECTION_LOCAL, port);
    link->SetUpTransports();
    ASSERT_TRUE(WaitFor([&] { return link->GetTcpTransport()->GetServer()->IsListening(); }));
    for (int peer = 0; peer < 2; ++peer) {
        Channel host = DcsLinkTest::Connect(port);
        ASSERT_TRUE(WaitFor([&] { return link->GetTcpTransport()->HasConnection(); }));
        // The count runs on across peers, so it is compared with its value before the frame. The
        // second round fails if the session keeps listening to the first peer's stream.
        const uint64_t before = link->CountFrameEnds();
        host.Write(Frame({"STATUS=0"}));
        EXPECT_TRUE(WaitFor([&] { return link->CountFrameEnds() == before + 1; })) << peer;
        NDcsPacket packet;
        EXPECT_EQ(ErrorOf([&] { link->GetPacketAndSendAck(&packet); }), "(nothing thrown)");
        EXPECT_EQ(host.ReadByte(2000), DcsLinkTest::ACK);
        host.Close();
        // The server must have noticed the departure, or the next round could take the old
        // connection for the new one.
        ASSERT_TRUE(WaitFor([&] { return !link->GetTcpTransport()->HasConnection(); }));
    }
}

TEST(DcsTransports, DiscoveryServerPassesOnlyRequestsThatNameTheirSender)
{
    ZandorTest::ScratchDir scratch;
    // Port 0 lets the system choose, and GetBoundPort tells which one it was. That keeps the test
    // off the shared discovery port.
    auto server = std::make_shared<NDcsUdpServer>("127.0.0.1", "0");
    server->Open();
    const int port = server->GetBoundPort();
    DcsLinkTest::Datagrams device;

    // No "REQ=CON": no connection, nothing in the stream.
    device.SendTo(port, Frame({"REQ=INI"}));
    // Ignoring leaves no event to wait for. The request is not counted as refused either: the
    // count reaches 1 only with the next datagram.
    SleepMs(300);
    EXPECT_TRUE(server->GetConnections().empty());
    EXPECT_EQ(Contents(*server->mInputStream), "");

    // A request that names another address than its sender's is refused.
    device.SendTo(port, Frame({"REQ=CON", "IP=10.0.0.99", "PORT=5000", "DEV=EDG"}));
    ASSERT_TRUE(WaitFor([&] { return server->CountRefused() == 1; }));
    // So is one with a broken CRC or a port that is none.
    std::string broken = Frame({"REQ=CON", "IP=127.0.0.1", "PORT=5000"});
    // Turns the port into 6000 after the checksum was computed. That would be a valid port, so
    // only the checksum can give the datagram away.
    broken[broken.find("5000")] = '6';
    device.SendTo(port, broken);
    // The checksum fits here, but the port is above 65535.
    device.SendTo(port, Frame({"REQ=CON", "IP=127.0.0.1", "PORT=99999"}));
    ASSERT_TRUE(WaitFor([&] { return server->CountRefused() == 3; }));
    EXPECT_EQ(Contents(*server->mInputStream), "");

    const std::string good = Frame({"REQ=CON", "IP=127.0.0.1", "PORT=5000", "DEV=EDG"});
    device.SendTo(port, good);
    // The accepted datagram arrives byte for byte with its framing, and nothing of the refused
    // ones stands before it.
    EXPECT_TRUE(WaitFor([&] { return Contents(*server->mInputStream) == good; }));
}

TEST(DcsTransports, DiscoveryServerKeepsAtMostTenSenders)
{
    ZandorTest::ScratchDir scratch;
    auto server = std::make_shared<NDcsUdpServer>("127.0.0.1", "0");
    server->Open();
    const int port = server->GetBoundPort();
    std::vector<std::unique_ptr<DcsLinkTest::Datagrams>> senders;
    for (int i = 0; i < 25; ++i) {
        // Each sender keeps its socket open until the end, so all 25 have different source ports
        // and count as different senders.
        senders.push_back(std::make_unique<DcsLinkTest::Datagrams>());
        const std::string portRecord = "PORT=" + std::to_string(6000 + i);
        const std::string request = Frame({"REQ=CON", "IP=127.0.0.1", portRecord});
        // A device announces itself again until it is heard, as the edgers do: a
        // datagram may be lost on the way.
        const auto start = DcsLinkTest::Clock::now();
        bool passed = false;
        while (!passed && DcsLinkTest::MsSince(start) < 5000) {
            senders.back()->SendTo(port, request);
            // Looks for the record with its line end, so only the complete port value matches.
            // Each attempt waits 300 ms before the request is sent again, for at most about five
            // seconds.
            passed = WaitFor(
                [&] { return Contents(*server->mInputStream).find(portRecord + "\r\n") != std::string::npos; }, 300);
        }
        EXPECT_TRUE(passed) << portRecord;
        // Checked after each sender. Those that come once the limit is reached must still get
        // their request through.
        EXPECT_LE(server->GetConnections().size(), NDcsUdpServer::MAX_SENDERS);
    }
    EXPECT_EQ(server->GetConnections().size(), NDcsUdpServer::MAX_SENDERS);
}

TEST(DcsTransports, UnopenedDiscoveryServerGoesQuietly)
{
    auto server = std::make_unique<NDcsUdpServer>("127.0.0.1", "33511");
    // Both streams exist before Open, while the socket is still -1; the destructor has to cope
    // with that state.
    EXPECT_EQ(server->mSocket.load(), -1);
    EXPECT_NE(server->mInputStream, nullptr);
    EXPECT_NE(server->mOutputStream, nullptr);
    EXPECT_EQ(ErrorOf([&] { server.reset(); }), "(nothing thrown)");
}

TEST(DcsTransports, ATcpTransportAddedLaterTakesOverFromUdp)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    DcsLinkTest::Listener device;
    EthernetLink link(NDcsOptions::ROLE_HOST, NDcsOptions::CONNECTION_AUTO, 33512);
    link->SetUpTransports();
    const auto udp = link->GetUdpTransport();
    EXPECT_EQ(link->GetActiveConnection(true).get(), udp.get());

    // A copy is changed and given to the new transport, as if a device had announced its address
    // and port.
    NDcsEnvironment environment = link->GetEnvironment();
    environment.mAddress = "127.0.0.1";
    environment.mPort = device.PortText();
    link->ReplaceTcpTransport(std::make_shared<NDcsTcp>(environment));
    Channel peer = device.Accept(2000);
    ASSERT_TRUE(peer.IsOpen());
    // The UDP transport is not removed; TCP simply goes first once it is there.
    EXPECT_EQ(link->GetActiveConnection(true).get(), link->GetTcpTransport().get());
    // The session must also listen to the input of a transport that was added after setup, or
    // frames would arrive unheard.
    const uint64_t before = link->CountFrameEnds();
    peer.Write(Frame({"REQ=INI"}));
    EXPECT_TRUE(WaitFor([&] { return link->CountFrameEnds() == before + 1; }));
}

TEST(DcsTransports, LocalFilesGetAFileTransportInBothRoles)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    for (const int role : {NDcsOptions::ROLE_DEVICE, NDcsOptions::ROLE_HOST}) {
        NDcsEnvironment environment;
        // Role and connection type are set by hand, because no choice in the options is involved
        // for local files.
        environment.mRoleType = role;
        environment.mConnectionType = NDcsOptions::CONNECTION_LOCAL_FILES;
        NDcsConnection link(environment, &options, DCS_CONNECTION_TO_LOCAL_FILE, "DcsLocalFile");
        EXPECT_EQ(ErrorOf([&] { link.SetUpTransports(); }), "(nothing thrown)") << role;
        const auto file = link.GetFileTransport();
        ASSERT_NE(file, nullptr) << role;
        EXPECT_EQ(link.GetActiveConnection(true).get(), file.get()) << role;
        EXPECT_EQ(link.GetTcpTransport(), nullptr) << role;
        EXPECT_EQ(link.GetUdpTransport(), nullptr) << role;
        {
            // The inner scope closes the file, so its contents are on disk before the transport
            // reads them. The second role overwrites the file of the first.
            std::ofstream stored("job.txt", std::ios::binary);
            stored << Frame({"JOB=5"});
        }
        file->Read("job.txt");
        // Each role has a new connection, so the count starts again at zero.
        EXPECT_EQ(link.CountFrameEnds(), 1u) << role;
    }
    // Another kind of connection with the same type is no local-file connection.
    NDcsEnvironment environment;
    // The type alone is not enough: the connection itself must also be of the local-file kind.
    environment.mConnectionType = NDcsOptions::CONNECTION_LOCAL_FILES;
    NDcsConnection host(environment, &options, DCS_CONNECTION_TO_HOST, "DcsToHost");
    host.SetUpTransports();
    EXPECT_EQ(host.GetFileTransport(), nullptr);
}

TEST(DcsTransports, FileTransportReadsAFileIntoItsInput)
{
    ZandorTest::ScratchDir scratch;
    {
        std::ofstream file("job.txt", std::ios::binary);
        file << Frame({"JOB=5"});
    }
    NDcsConnection link(NDcsEnvironment(), nullptr, DCS_CONNECTION_TO_LOCAL_FILE, "DcsLocalFile");
    auto file = std::make_shared<NDcsFile>(link.GetEnvironment());
    // The transport is attached before anything is read, so the session can count the end of the
    // frame in the file.
    link.SetFileTransport(file);
    EXPECT_EQ(link.GetActiveConnection(true).get(), file.get());
    EXPECT_TRUE(file->HasConnection());
    file->Read("job.txt");
    // A missing file raises no error and leaves the input as it was, so the contents are still
    // those of the first file.
    file->Read("missing.txt");
    EXPECT_EQ(Contents(*file->GetInputStream()), Frame({"JOB=5"}));
    EXPECT_EQ(link.CountFrameEnds(), 1u);
    // Reading must not remove or move the stored job.
    EXPECT_TRUE(std::ifstream("job.txt").good());
}

} // namespace
