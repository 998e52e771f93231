/*
 * Exercises the UDP server and client over real loopback sockets, and the lookup of the local
 * address with scripted interfaces and command output. A peer's "REQ=CON" datagram makes the
 * server create a connection for that sender; what arrives then lands in one shared input stream,
 * and what is written to the shared output stream goes back through the connection. The work
 * happens on other threads, so the tests poll with WaitUntil for what should come and pause for a
 * fixed time where nothing should. Interface list, command runner and broadcast address are set
 * through static calls, before the code that uses them runs.
 */
#include "utils/NFixedInterfaceList.h"
#include "utils/NNetworkSettings.h"
#include "utils/NNetworkTools.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NUdpClient.h"
#include "utils/NUdpServer.h"

#include "tests/support/ScratchDir.h"
#include "tests/utils/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>

#include <arpa/inet.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using NUtils::NInputStream;
using NUtils::NOutputStream;
using NUtils::NUdpConnection;
using ZandorTest::ErrorOf;
using ZandorTest::StreamContents;
using ZandorTest::StreamTake;
using ZandorTest::StreamWrite;
using ZandorTest::WaitUntil;

// Like the lens data links: every connection shares the server's stream pair. The
// servers the tests make are final classes of it that hold the worker.
class UdpServerStandIn : public NUtils::NUdpServer {
public:
    // Port "0" lets the system pick a free one, so tests do not collide on a fixed number;
    // GetBoundPort() tells which it was.
    UdpServerStandIn() : NUdpServer("127.0.0.1", "0", "Test_Udp_Server") {}

    std::shared_ptr<NUdpConnection> CreateNewConnection(int socket, sockaddr_in sender) override
    {
        // Passes the server's own two streams to each connection, so a test can read and write
        // there without looking up the connection.
        return std::make_shared<NWithWorker<NUdpConnection>>(socket, sender, mInput, mOutput, "TestUdpServer",
                                                             NLog::LOG_COMM);
    }

    std::shared_ptr<NInputStream> mInput = std::make_shared<NInputStream>();
    std::shared_ptr<NOutputStream> mOutput = std::make_shared<NOutputStream>();
};

using TestUdpServer = NWithWorker<UdpServerStandIn>;

// A plain UDP socket that plays a remote device. It is not connected, so it would also receive a
// datagram from an unexpected source.
class Peer {
public:
    Peer() : mFd(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in local = ZandorTest::LoopbackAddress(0);
        // Binding to port 0 fixes the local port before anything is sent, so Port() can be
        // compared with the sender the server saw.
        bind(mFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~Peer() { close(mFd); }
    // A copy would close the same descriptor a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void SendTo(int port, const std::string& data) const
    {
        const sockaddr_in target = ZandorTest::LoopbackAddress(port);
        sendto(mFd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    // The next datagram within the time, or "(none)".
    std::string Receive(int timeoutMs = 2000) const
    {
        pollfd readable{mFd, POLLIN, 0};
        if (poll(&readable, 1, timeoutMs) <= 0) {
            return "(none)";
        }
        // Larger than any UDP datagram over IPv4 can be, so nothing received is cut off.
        char buffer[70000];
        const ssize_t n = recv(mFd, buffer, sizeof buffer, 0);
        return n < 0 ? "(error)" : std::string(buffer, static_cast<size_t>(n));
    }
    int Port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length);
        // The socket address holds the port in network byte order; callers get it in host order,
        // as SendTo() takes it.
        return ntohs(address.sin_port);
    }
    int Fd() const { return mFd; }

private:
    int mFd;
};



TEST(NUdpServerTest, ConnectionRequestGetsItsSenderAConnectionHoldingTheText)
{
    ZandorTest::ScratchDir scratch;
    TestUdpServer server;
    server.Open();
    const int port = server.GetBoundPort();
    Peer device;
    device.SendTo(port, "garbage \x01\x02 without a request");
    // Begins like a request but is 1507 bytes long: the opening word alone is not enough to be
    // accepted.
    device.SendTo(port, "REQ=CON" + std::string(1500, 'x'));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // connection time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(server.GetConnections().empty());
    EXPECT_EQ(StreamContents(*server.mInput), "");

    device.SendTo(port, "REQ=CON\r\nIP=127.0.0.1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return server.GetConnections().size() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return StreamContents(*server.mInput) == "REQ=CON\r\nIP=127.0.0.1\r\n"; }));
    const std::shared_ptr<NUdpConnection> connection = server.GetConnections().front();
    EXPECT_EQ(ntohs(connection->GetPeer().sin_port), device.Port());

    // The connection answers its sender.
    StreamWrite(*server.mOutput, std::string("ACK"));
    EXPECT_EQ(device.Receive(), "ACK");

    // A repeated request of the same sender goes to its connection, not to a second one.
    device.SendTo(port, "REQ=CON again");
    ASSERT_TRUE(WaitUntil([&] { return StreamContents(*server.mInput).find("REQ=CON again") != std::string::npos; }));
    // The text has arrived, but a second connection could still follow, so the count is checked
    // only after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.GetConnections().size(), 1u);
    // StreamContents() leaves the stream as it is, so the first request is still in front of the
    // repeated one.
    EXPECT_EQ(StreamContents(*server.mInput), "REQ=CON\r\nIP=127.0.0.1\r\nREQ=CON again");

    // Same address but another port: that is enough to count as a different sender.
    Peer other;
    other.SendTo(port, "REQ=CON other");
    ASSERT_TRUE(WaitUntil([&] { return server.GetConnections().size() == 2; }));
}

// Datagrams that arrive while a new sender's socket is bound but not yet connected.
class RacedUdpServer final : public UdpServerStandIn {
public:
    std::function<void()> mInWindow;

protected:
    void OnPeerSocketBound(const sockaddr_in& /*sender*/) override
    {
        if (mInWindow) {
            // The hook is taken out before it runs, so it fires once. In the test below the second
            // sender's socket leads here again and finds it empty.
            std::exchange(mInWindow, nullptr)();
        }
    }

private:
    // Declared after mInWindow, so the server's thread is joined before the hook it reads is
    // destroyed.
    NWorker mWorker{*this};
};

TEST(NUdpServerTest, RequestsArrivingWhileASendersSocketIsSetUpAreNotLost)
{
    ZandorTest::ScratchDir scratch;
    RacedUdpServer server;
    Peer first;
    Peer second;
    // Written by the test's thread and read in the hook on the server's thread, hence atomic. It
    // is stored before the first request goes out, and only that request leads to the hook.
    std::atomic<int> port{0};
    // Set before the server's thread starts: that thread is the only one to read the hook.
    server.mInWindow = [&] {
        second.SendTo(port.load(), "REQ=CON second");
        first.SendTo(port.load(), "|first again");
        // Keeps the window open long enough for both datagrams to reach the server before the
        // set-up goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    server.Open();
    port.store(server.GetBoundPort());
    first.SendTo(port.load(), "REQ=CON first");

    ASSERT_TRUE(WaitUntil([&] { return server.GetConnections().size() == 2; }));
    // The second sender's request was sent before "|first again" and still comes out last: what
    // the first sender sent in the window goes to its connection before the other request is
    // served.
    ASSERT_TRUE(WaitUntil([&] { return StreamContents(*server.mInput) == "REQ=CON first|first againREQ=CON second"; }))
        << StreamContents(*server.mInput);
}

TEST(NUdpServerTest, NoThirdHostCanRedirectAConnectionsReplies)
{
    ZandorTest::ScratchDir scratch;
    TestUdpServer server;
    server.Open();
    const int port = server.GetBoundPort();
    Peer device;
    device.SendTo(port, "REQ=CON");
    ASSERT_TRUE(WaitUntil([&] { return server.GetConnections().size() == 1; }));
    // Empties the stream, so the comparisons below see only what arrives after the request.
    StreamTake(*server.mInput);

    Peer intruder;
    // Sent between the request and the data: if the server took the latest sender as the target
    // for replies, this peer would be a candidate for them.
    intruder.SendTo(port, "not a request");
    device.SendTo(port, "data");
    ASSERT_TRUE(WaitUntil([&] { return StreamContents(*server.mInput) == "data"; }));
    StreamWrite(*server.mOutput, std::string("reply"));
    EXPECT_EQ(device.Receive(), "reply");
    // A short wait is enough here, as the reply has already reached the device.
    EXPECT_EQ(intruder.Receive(300), "(none)");
    EXPECT_EQ(StreamContents(*server.mInput), "data");
}

TEST(NUdpClientTest, AnnouncesToTheBroadcastSettingAndSplitsLongBatches)
{
    ZandorTest::ScratchDir scratch;
    TestUdpServer server;
    server.Open();
    // The client announces itself to this address, so pointing it at loopback brings the request
    // to the server above.
    NNetworkSettings::SetBroadcastAddress("127.0.0.1");
    NUtils::NUdpClient client("", std::to_string(server.GetBoundPort()), "Test_Udp_Client");
    client.mInputStream = std::make_shared<NInputStream>();
    client.mOutputStream = std::make_shared<NOutputStream>();
    client.mName = "TestUdp";
    client.Connect();
    // Checked without waiting: Connect() has made the connection by the time it returns.
    ASSERT_EQ(client.mConnections.size(), 1u);

    StreamWrite(*client.mOutputStream, std::string("REQ=CON\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return server.GetConnections().size() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return StreamContents(*server.mInput) == "REQ=CON\r\n"; }));

    // 70,000 bytes do not fit one datagram: they go as two, nothing is lost.
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        // Letters repeat every 26 bytes, so byte 25 is 'z' and byte 26 is 'a' again; pieces in the
        // wrong order would generally break the run.
        big[i] = static_cast<char>('a' + i % 26);
    }
    StreamWrite(*client.mOutputStream, big);
    // The 9 bytes are "REQ=CON\r\n", still in the stream, which makes 70,009 in all.
    ASSERT_TRUE(WaitUntil([&] { return StreamContents(*server.mInput).size() == 9 + big.size(); }));
    // Compared as a truth value, so a failure does not print two texts of 70,000 characters.
    EXPECT_TRUE(StreamContents(*server.mInput).substr(9) == big);
    EXPECT_FALSE(client.mConnections.front()->IsClosed());

    // The way back: the socket that announced the client also receives the answer.
    StreamWrite(*server.mOutput, std::string("answer"));
    EXPECT_TRUE(WaitUntil([&] { return StreamContents(*client.mInputStream) == "answer"; }));
}

TEST(NUdpClientTest, UnusableBroadcastAddressThrowsAndCreatesNoConnection)
{
    ZandorTest::ScratchDir scratch;
    NNetworkSettings::SetBroadcastAddress("not an address");
    NUtils::NUdpClient client("", "33511", "Test_Udp_Client");
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }),
              "NUtils_NUdpConnection_ETH_SOCKET_OPEN_FAILED : Failed to create a socket.");
    EXPECT_TRUE(client.mConnections.empty());
    // The setting outlives the client. With a usable address back in place, the next failure can
    // come only from the port text.
    NNetworkSettings::SetBroadcastAddress(NNetworkSettings::DEFAULT_BROADCAST_ADDRESS);

    NUtils::NUdpClient badPort("", "port", "Test_Udp_Client");
    EXPECT_EQ(ErrorOf([&] { badPort.Connect(); }),
              "NUtils_NUdpConnection_ETH_SOCKET_OPEN_FAILED : Failed to create a socket.");
}

TEST(NUdpServerTest, PortTakenOrUnreadableFailsToOpen)
{
    ZandorTest::ScratchDir scratch;
    Peer holder;
    struct Server final : UdpServerStandIn {
        // The base constructor has already set port "0", so the port under test is assigned over
        // it before Open() is called.
        explicit Server(const std::string& port) { mPort = port; }
        NWorker mWorker{*this};
    };
    // The peer keeps its port bound for the whole test, so the server's bind to it fails, and the
    // error comes out of Open() itself.
    EXPECT_EQ(ErrorOf([&] { Server(std::to_string(holder.Port())).Open(); }),
              "NUtils_NUdpConnection_ETH_SOCKET_OPEN_FAILED : Failed to create a socket.");
    EXPECT_EQ(ErrorOf([&] { Server("discovery").Open(); }),
              "NUtils_NUdpConnection_ETH_SOCKET_OPEN_FAILED : Failed to create a socket.");
}

TEST(NUdpClientTest, LocalAddressPrefersTheLastWiredInterface)
{
    auto interfaces = std::make_shared<NFixedInterfaceList>();
    NNetworkSettings::SetInterfaceList(interfaces);
    // An eth entry wins even over a wlan0 listed after it, and of two eth entries the later one is
    // taken. Without one, wlan0 is preferred to lo, and lo is used when it stands alone. An empty
    // list leaves the caller's buffer as it was.
    const struct {
        std::vector<NInterfaceAddress> list;
        std::string chosen;
    } cases[] = {
        {{{"lo", "127.0.0.1"}, {"eth0", "192.168.1.20"}, {"wlan0", "10.0.0.5"}}, "192.168.1.20"},
        {{{"lo", "127.0.0.1"}, {"wlan0", "10.0.0.5"}}, "10.0.0.5"},
        {{{"lo", "127.0.0.1"}}, "127.0.0.1"},
        {{{"eth0", "192.168.1.20"}, {"eth1", "172.16.0.9"}, {"lo", "127.0.0.1"}}, "172.16.0.9"},
        {{}, "unchanged"},
    };
    for (const auto& c : cases) {
        interfaces->Set(c.list);
        // Sixteen bytes hold the longest dotted address, 15 characters, and its terminator. The
        // starting text shows whether the call wrote anything.
        char address[16] = "unchanged";
        NUtils::NUdpClient::GetLocalIPAddress(address);
        EXPECT_EQ(std::string(address), c.chosen);
    }
    // A list that cannot be read is an error and raises an exception, unlike an empty one.
    interfaces->SetFailure(EACCES);
    char address[16] = {};
    EXPECT_EQ(ErrorOf([&] { NUtils::NUdpClient::GetLocalIPAddress(address); }),
              "NUtils_NWException_NON_TRANSLATED_ERROR : unabe to get local ip");
}

TEST(NNetworkToolsTest, FirstWordOfHostnameOrTheLoopbackAddress)
{
    auto runner = std::make_shared<NScriptedCommandRunner>();
    NCommandRunner::Install(runner);
    const std::vector<std::string> command = {"hostname", "-I"};
    // The scripted output belongs to this exact argument list. Words are separated by spaces and a
    // space stands before the line end, so the result must be cut at the first one.
    runner->SetOutput(command, "192.168.1.20 10.0.0.5 \n");
    EXPECT_EQ(NNetworkTools::GetLocalIPV4Address(), "192.168.1.20");
    runner->SetOutput(command, "10.0.0.5\n");
    EXPECT_EQ(NNetworkTools::GetLocalIPV4Address(), "10.0.0.5");
    // A line without a word gives the loopback address, as does the default result set further
    // down, so the caller gets an address in both cases.
    runner->SetOutput(command, "\n");
    EXPECT_EQ(NNetworkTools::GetLocalIPV4Address(), "127.0.0.1");
    runner->SetResult(command, NCommandResult{});
    EXPECT_EQ(NNetworkTools::GetLocalIPV4Address(), "127.0.0.1");
}

} // namespace
