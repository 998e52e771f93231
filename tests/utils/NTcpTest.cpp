/*
 * Drives the TCP server, client and call classes over real loopback sockets. TestServer gives its
 * accepted connections one shared pair of streams, while RawSocket plays a peer that can stay
 * silent, reset, or hold a port without listening. Data goes in through an output stream on one
 * side and is counted and taken from an input stream on the other. The server accepts and moves
 * bytes in the background, so a test waits for a state with WaitUntil before it builds on it.
 * Expected failures are compared as text, made of the key and its message.
 */
#include "utils/NTcpCall.h"
#include "utils/NTcpClient.h"
#include "utils/NTcpServer.h"
#include "utils/NWUtilsException.h"

#include "tests/support/ScratchDir.h"
#include "tests/utils/TestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using NUtils::NInputStream;
using NUtils::NOutputStream;
using NUtils::NTcpConnection;
using ZandorTest::ErrorOf;
using ZandorTest::StreamCount;
using ZandorTest::StreamTake;
using ZandorTest::StreamWrite;
using ZandorTest::WaitUntil;

class TestServer final : public NUtils::NTcpServer {
public:
    // Port 0 lets the kernel pick a free port, which GetBoundPort reports after opening. Tests
    // running side by side then do not compete for a fixed number.
    explicit TestServer(std::string port = "0") : NTcpServer("127.0.0.1", std::move(port), "Test_Tcp_Server") {}

    void OpenAndListen()
    {
        Open();
        // Awaited so that a test can connect straight afterwards; a connect before the socket
        // listens would be refused.
        ASSERT_TRUE(WaitUntil([this] { return IsListening(); }));
    }

    std::shared_ptr<NTcpConnection> CreateNewConnection(int socket) override
    {
        // Connections share the server's streams: input from different peers ends up in mInput,
        // and what is queued in mOutput is not tied to one peer.
        return std::make_shared<NTcpConnection>(socket, mInput, mOutput, "TestTcpServer", NLog::LOG_COMM);
    }

    std::shared_ptr<NInputStream> mInput = std::make_shared<NInputStream>();
    std::shared_ptr<NOutputStream> mOutput = std::make_shared<NOutputStream>();
    // Declared last, so it is built once the base and the streams stand, and destroyed before
    // them.
    NWorker mWorker{*this};
};

// A socket of the test's own, bound to a free loopback port.
class RawSocket {
public:
    RawSocket() : mFd(socket(AF_INET, SOCK_STREAM, 0)) {}
    ~RawSocket()
    {
        if (mFd >= 0) {
            close(mFd);
        }
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    // Binds to port 0 and reads back the number the kernel chose. The socket does not listen yet:
    // until a test calls listen, the port is taken but refuses connections.
    int BindFree()
    {
        sockaddr_in address = ZandorTest::LoopbackAddress(0);
        bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    bool Connect(int port)
    {
        const sockaddr_in address = ZandorTest::LoopbackAddress(port);
        return connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Waits up to timeoutMs for data or the end; the result of recv, or -2 on time-out.
    ssize_t Receive(std::string& data, int timeoutMs = 3000)
    {
        pollfd readable{mFd, POLLIN, 0};
        // A poll that fails is reported as -2 too, like a time-out. The caller can therefore take
        // -1 as an error of recv and 0 as an orderly end.
        if (poll(&readable, 1, timeoutMs) <= 0) {
            return -2;
        }
        char chunk[65536];
        const ssize_t n = recv(mFd, chunk, sizeof chunk, 0);
        if (n > 0) {
            data.append(chunk, static_cast<size_t>(n));
        }
        return n;
    }
    void Reset()
    {
        // Lingering switched on with zero seconds makes close drop the connection with a reset
        // instead of the usual orderly end.
        const linger abort{1, 0};
        setsockopt(mFd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(mFd);
        // Keeps the destructor from closing the same number a second time.
        mFd = -1;
    }
    int Fd() const { return mFd; }

private:
    int mFd;
};


std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // The bytes repeat after 251 places, a prime, so blocks of 1024 or 4096 bytes never start
        // at the same point of the pattern and a lost or swapped block shows. With seed 1 the
        // first bytes are 1, 132 and 12, the last from 263 % 251.
        bytes[i] = static_cast<char>((i * 131 + seed) % 251);
    }
    return bytes;
}


TEST(NTcpTest, ServerAndClientExchangeMoreThanOneBatchEachWayInOrder)
{
    ZandorTest::ScratchDir scratch;
    TestServer server;
    server.OpenAndListen();
    const int port = server.GetBoundPort();
    ASSERT_GT(port, 0);

    NUtils::NTcpClient client("localhost", std::to_string(port), "Test_Tcp_Client");
    client.mInputStream = std::make_shared<NInputStream>();
    client.mOutputStream = std::make_shared<NOutputStream>();
    client.mName = "TestTcp";
    ASSERT_EQ(ErrorOf([&] { client.Connect(); }), "(nothing thrown)");
    ASSERT_TRUE(client.IsConnected());

    const size_t size = 5'000'000;
    const std::string toServer = Pattern(size, 1);
    const std::string toClient = Pattern(size, 7);
    // Both outputs are filled before either input is looked at, so the two directions are under
    // way at the same time.
    StreamWrite(*client.mOutputStream, toServer);
    StreamWrite(*server.mOutput, toClient);

    ASSERT_TRUE(WaitUntil([&] { return StreamCount(*server.mInput) == size && StreamCount(*client.mInputStream) == size; },
                          60000));
    // Compared as a bool, because a failed EXPECT_EQ would print five million bytes twice.
    EXPECT_TRUE(StreamTake(*server.mInput) == toServer);
    EXPECT_TRUE(StreamTake(*client.mInputStream) == toClient);
    EXPECT_EQ(server.CountOpenConnections(), 1u);
}

TEST(NTcpTest, FullSendBufferMakesBytesWaitInsteadOfDroppingThem)
{
    ZandorTest::ScratchDir scratch;
    TestServer server;
    server.OpenAndListen();
    RawSocket peer;
    ASSERT_TRUE(peer.Connect(server.GetBoundPort()));
    ASSERT_TRUE(WaitUntil([&] { return server.CountOpenConnections() == 1; }));

    // Far more than the kernel takes while the peer is not reading, so the server has to keep the
    // rest and send it later.
    const std::string reply = Pattern(16'000'000, 3);
    StreamWrite(*server.mOutput, reply);
    // The peer reads nothing for a while: the kernel buffers fill up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A full buffer is no broken connection: the server must still count the peer as open.
    EXPECT_EQ(server.CountOpenConnections(), 1u);

    // A loaded machine can hold the sending thread back for seconds: only the end of
    // the stream or a long silence stops the reading, never a slow chunk.
    std::string received;
    ssize_t last = 1;
    int lastError = 0;
    const auto deadline = std::chrono::steady_clock::now() + ZandorTest::Scaled(std::chrono::seconds(60));
    while (received.size() < reply.size() && std::chrono::steady_clock::now() < deadline) {
        last = peer.Receive(received, 1000);
        // Saved at once, since later calls may overwrite errno before the message below is built.
        lastError = errno;
        // A result of -2 means only a second of silence, and the loop goes on until the deadline.
        if (last == 0 || last == -1) {
            break;
        }
    }
    EXPECT_TRUE(received == reply) << received.size() << " of " << reply.size() << " bytes; last recv " << last
                                   << " (" << std::strerror(lastError) << ")";
    EXPECT_EQ(server.CountOpenConnections(), 1u);
}

TEST(NTcpTest, ReconnectFromTheSameAddressReplacesTheOldConnection)
{
    ZandorTest::ScratchDir scratch;
    TestServer server;
    server.OpenAndListen();
    RawSocket first;
    ASSERT_TRUE(first.Connect(server.GetBoundPort()));
    ASSERT_TRUE(WaitUntil([&] { return server.GetConnection("127.0.0.1") != nullptr; }));
    // Holding the pointer keeps the replaced connection alive, so it can still be asked whether it
    // is closed. It also keeps its memory from being reused, which could make the new connection
    // compare equal to the old one.
    const std::shared_ptr<NTcpConnection> old = server.GetConnection("127.0.0.1");

    RawSocket second;
    ASSERT_TRUE(second.Connect(server.GetBoundPort()));
    ASSERT_TRUE(WaitUntil([&] {
        const auto current = server.GetConnection("127.0.0.1");
        return current != nullptr && current != old;
    }));
    EXPECT_EQ(server.CountConnections(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return old->IsClosed(); }));
    std::string ignored;
    // 0 is the orderly end of the stream: the first peer learns that it was replaced and is not
    // left waiting.
    EXPECT_EQ(first.Receive(ignored), 0);

    StreamWrite(*server.mOutput, std::string("to second"));
    std::string received;
    EXPECT_GT(second.Receive(received), 0);
    EXPECT_EQ(received, "to second");
}

TEST(NTcpTest, PeerThatResetsOrClosesIsNoticedAndTheProcessGoesOn)
{
    ZandorTest::ScratchDir scratch;
    TestServer server;
    server.OpenAndListen();
    {
        RawSocket resetting;
        ASSERT_TRUE(resetting.Connect(server.GetBoundPort()));
        ASSERT_TRUE(WaitUntil([&] { return server.CountOpenConnections() == 1; }));
        resetting.Reset();
        ASSERT_TRUE(WaitUntil([&] { return server.CountOpenConnections() == 0; }));
    }
    {
        RawSocket closing;
        ASSERT_TRUE(closing.Connect(server.GetBoundPort()));
        ASSERT_TRUE(WaitUntil([&] { return server.CountOpenConnections() == 1; }));
        // Ends the connection while the descriptor stays open until the block is left, so the
        // server must notice the end of the stream and not a reset.
        shutdown(closing.Fd(), SHUT_RDWR);
        // Awaited before anything is queued below: a connection not yet known to be dead could
        // take the bytes with it.
        ASSERT_TRUE(WaitUntil([&] { return server.CountOpenConnections() == 0; }));
    }
    // Output queued with nobody to take it stays for the next client.
    StreamWrite(*server.mOutput, std::string("later"));
    RawSocket next;
    ASSERT_TRUE(next.Connect(server.GetBoundPort()));
    std::string received;
    EXPECT_GT(next.Receive(received), 0);
    EXPECT_EQ(received, "later");
}

TEST(NTcpTest, ClientNoticesAServerThatGoesAway)
{
    ZandorTest::ScratchDir scratch;
    RawSocket listener;
    const int port = listener.BindFree();
    ASSERT_EQ(listen(listener.Fd(), 1), 0);
    NUtils::NTcpClient client("127.0.0.1", std::to_string(port), "Test_Tcp_Client");
    client.mInputStream = std::make_shared<NInputStream>();
    client.mOutputStream = std::make_shared<NOutputStream>();
    // One thread is enough here, because the kernel completes the handshake for a listening socket
    // before accept is called.
    client.Connect();
    const int accepted = accept(listener.Fd(), nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(client.IsConnected());
    close(accepted);
    EXPECT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
}

// The keep-alive settings of a socket: on, idle seconds, interval, probes, user time-out.
std::vector<int> KeepAliveOf(int socket)
{
    std::vector<int> values;
    const std::pair<int, int> options[] = {{SOL_SOCKET, SO_KEEPALIVE},
                                           {IPPROTO_TCP, TCP_KEEPIDLE},
                                           {IPPROTO_TCP, TCP_KEEPINTVL},
                                           {IPPROTO_TCP, TCP_KEEPCNT},
                                           {IPPROTO_TCP, TCP_USER_TIMEOUT}};
    for (const auto& option : options) {
        // The -1 remains if the option cannot be read, so that shows up as a mismatch in the
        // comparison.
        int value = -1;
        socklen_t length = sizeof value;
        getsockopt(socket, option.first, option.second, &value, &length);
        values.push_back(value);
    }
    return values;
}

TEST(NTcpTest, AcceptedAndDialledConnectionsGiveUpOnAPeerThatVanished)
{
    ZandorTest::ScratchDir scratch;
    TestServer server;
    server.OpenAndListen();
    NUtils::NTcpClient client("127.0.0.1", std::to_string(server.GetBoundPort()), "Test_Tcp_Client");
    client.mInputStream = std::make_shared<NInputStream>();
    client.mOutputStream = std::make_shared<NOutputStream>();
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return server.GetConnection("127.0.0.1") != nullptr; }));

    // The order must match the options table in KeepAliveOf. The leading 1 stands for keep-alive
    // being switched on.
    const std::vector<int> expected = {1, NTcpConnection::KEEPALIVE_IDLE_S, NTcpConnection::KEEPALIVE_INTERVAL_S,
                                       NTcpConnection::KEEPALIVE_PROBES,
                                       static_cast<int>(NTcpConnection::USER_TIMEOUT_MS)};
    EXPECT_EQ(KeepAliveOf(server.GetConnection("127.0.0.1")->GetSocket()), expected) << "accepted";
    ASSERT_EQ(client.mConnections.size(), 1u);
    // The dialled end is checked as well: the options belong to one socket and do not travel to
    // the peer, so each side has to set its own.
    EXPECT_EQ(KeepAliveOf(client.mConnections.front()->GetSocket()), expected) << "dialled";
}

TEST(NTcpTest, OpenAndConnectFailuresThrowTheirKeysWithoutHanging)
{
    ZandorTest::ScratchDir scratch;
    RawSocket holder;
    const int held = holder.BindFree();
    // A listening holder makes the port unavailable, so the server's attempt to open the same one
    // fails.
    ASSERT_EQ(listen(holder.Fd(), 1), 0);
    EXPECT_EQ(ErrorOf([&] { TestServer(std::to_string(held)).Open(); }),
              "NUtils_NTcpConnection_ETH_SOCKET_OPEN_FAILED : Failed to create a socket.");
    EXPECT_EQ(ErrorOf([&] { TestServer("no-such-service").Open(); }),
              "NUtils_NTcpConnection_ETH_RESOLVER_FAILED : Failed to resolve server name.");

    // Bound but not listening: the connection is refused at once.
    RawSocket refusing;
    const int refused = refusing.BindFree();
    NUtils::NTcpClient client("127.0.0.1", std::to_string(refused), "Test_Tcp_Client");
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }),
              "NUtils_NTcpConnection_ETH_SOCKET_CONNECT_FAILED : Failed to connect to server.");
    NUtils::NTcpClient unresolved("127.0.0.1", "no-such-service", "Test_Tcp_Client");
    EXPECT_EQ(ErrorOf([&] { unresolved.Connect(); }),
              "NUtils_NTcpConnection_ETH_RESOLVER_FAILED : Failed to resolve server name.");
    EXPECT_FALSE(client.IsConnected());
}

// A listener whose queue is full drops further handshakes: like an unreachable host.
class FullListener {
public:
    // mPort is computed from mListener, which works because mListener is declared first and so is
    // already built.
    FullListener() : mPort(mListener.BindFree())
    {
        // Even with a backlog of 0, Linux lets a connection into the queue. The four fillers use
        // up that room, and later handshakes get no answer.
        mListening = listen(mListener.Fd(), 0) == 0;
        for (int i = 0; i < 4; ++i) {
            mFillers.push_back(std::make_unique<RawSocket>());
            // Non-blocking, because the fillers that find the queue full would otherwise hold the
            // constructor in connect. Their result is ignored on purpose.
            fcntl(mFillers.back()->Fd(), F_SETFL, O_NONBLOCK);
            mFillers.back()->Connect(mPort);
        }
        // Leaves the handshakes time to settle, so the queue is full before a test dials.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    bool IsListening() const { return mListening; }
    int Port() const { return mPort; }

private:
    RawSocket mListener;
    int mPort;
    bool mListening = false;
    // Held through pointers because a RawSocket can be neither copied nor moved. They stay open as
    // long as the listener, since the queue must remain full.
    std::vector<std::unique_ptr<RawSocket>> mFillers;
};

TEST(NTcpTest, ConnectToAHostThatNeverAnswersGivesUpAfterTheTimeLimit)
{
    ZandorTest::ScratchDir scratch;
    FullListener listener;
    ASSERT_TRUE(listener.IsListening());
    const int port = listener.Port();
    NUtils::NTcpClient client("127.0.0.1", std::to_string(port), "Test_Tcp_Client");
    // Must be set before Connect. The bound of 3 s below leaves a slow machine ten times the
    // limit, yet is far shorter than the kernel's own retries would take.
    client.mConnectTimeoutMs = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { client.Connect(); }),
              "NUtils_NTcpConnection_ETH_SOCKET_CONNECT_FAILED : Failed to connect to server.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// The call's state once its socket had news within the time, or still CALLING.
NUtils::NTcpCall::NState AwaitCall(NUtils::NTcpCall& call, int timeoutMs = 5000)
{
    const int scaledMs = static_cast<int>(ZandorTest::Scaled(std::chrono::milliseconds(timeoutMs)).count());
    while (call.GetState() == NUtils::NTcpCall::CALLING) {
        // A pending connect makes its socket writable or reports an error on it once it is
        // decided, and Advance then finds out which. The time limit starts anew in each round.
        pollfd pending{call.GetSocket(), POLLOUT, 0};
        if (poll(&pending, 1, scaledMs) <= 0) {
            break;
        }
        call.Advance();
    }
    return call.GetState();
}

TEST(NTcpTest, ACallNeverWaitsAndEndsAsItsPeerAnswers)
{
    ZandorTest::ScratchDir scratch;
    TestServer server;
    server.OpenAndListen();
    RawSocket unlistened;
    // The socket lives to the end of the test and keeps the port bound, so nobody else can start
    // listening there and turn the refusal into a success.
    const std::string refused = std::to_string(unlistened.BindFree());
    FullListener silent;
    ASSERT_TRUE(silent.IsListening());
    using NUtils::NTcpCall;

    NTcpCall answered("127.0.0.1", std::to_string(server.GetBoundPort()), NTcpCall::NUMBERS_ONLY);
    ASSERT_EQ(AwaitCall(answered), NTcpCall::CONNECTED);
    // From here on the test owns the descriptor and closes it itself, but only after the server
    // has counted the connection.
    const int socket = answered.TakeSocket();
    EXPECT_GE(socket, 0);
    EXPECT_EQ(answered.TakeSocket(), -1) << "the socket is handed over once";
    EXPECT_TRUE(WaitUntil([&] { return server.CountOpenConnections() == 1; }));
    close(socket);

    NTcpCall refusing("127.0.0.1", refused, NTcpCall::NUMBERS_ONLY);
    EXPECT_EQ(AwaitCall(refusing), NTcpCall::FAILED);
    EXPECT_EQ(refusing.GetFailureKey(), "ETH_SOCKET_CONNECT_FAILED");
    EXPECT_EQ(refusing.GetSocket(), -1);

    // A name, where only numbers may be: no lookup, which could wait for a name server.
    const NTcpCall named("localhost", std::to_string(server.GetBoundPort()), NTcpCall::NUMBERS_ONLY);
    // Already decided when the constructor returns, without any Advance: the call starts on
    // construction.
    EXPECT_EQ(named.GetState(), NTcpCall::FAILED);
    EXPECT_EQ(named.GetFailureKey(), "ETH_RESOLVER_FAILED");

    // A host that never answers holds the call until its caller gives up on it.
    NTcpCall unanswered("127.0.0.1", std::to_string(silent.Port()), NTcpCall::NUMBERS_ONLY);
    EXPECT_EQ(unanswered.GetState(), NTcpCall::CALLING);
    EXPECT_GE(unanswered.GetSocket(), 0);
    EXPECT_EQ(unanswered.Advance(), NTcpCall::CALLING) << "looked at again before any answer";
    // Looking again without news neither fails the call nor dials anew.
    EXPECT_EQ(unanswered.CountAttempts(), 1u);
    EXPECT_EQ(unanswered.GiveUp(), NTcpCall::FAILED);
    // Giving up leaves the same key as a refusal and no socket behind, so a caller handles both in
    // one way.
    EXPECT_EQ(unanswered.GetFailureKey(), "ETH_SOCKET_CONNECT_FAILED");
    EXPECT_EQ(unanswered.GetSocket(), -1);
}

TEST(NTcpTest, AClientRunsTheCallItsCallerSawThrough)
{
    ZandorTest::ScratchDir scratch;
    TestServer server;
    server.OpenAndListen();
    const std::string port = std::to_string(server.GetBoundPort());
    NUtils::NTcpCall call("127.0.0.1", port, NUtils::NTcpCall::NUMBERS_ONLY);
    ASSERT_EQ(AwaitCall(call), NUtils::NTcpCall::CONNECTED);

    NUtils::NTcpClient client("127.0.0.1", port, "Test_Tcp_Client");
    client.mInputStream = std::make_shared<NInputStream>();
    client.mOutputStream = std::make_shared<NOutputStream>();
    // The client takes over the connection made above and does not dial again. The call is moved
    // in and is not used afterwards.
    ASSERT_EQ(ErrorOf([&] { client.Adopt(std::move(call)); }), "(nothing thrown)");
    EXPECT_TRUE(client.IsConnected());
    StreamWrite(*client.mOutputStream, "ping");
    EXPECT_TRUE(WaitUntil([&] { return StreamCount(*server.mInput) == 4; }));
    EXPECT_EQ(StreamTake(*server.mInput), "ping");

    RawSocket unlistened;
    NUtils::NTcpCall refused("127.0.0.1", std::to_string(unlistened.BindFree()), NUtils::NTcpCall::NUMBERS_ONLY);
    ASSERT_EQ(AwaitCall(refused), NUtils::NTcpCall::FAILED);
    NUtils::NTcpClient other("127.0.0.1", port, "Test_Tcp_Client");
    // A failed call can be handed over too: Adopt then throws the same text as a failed Connect,
    // and the client stays unconnected.
    EXPECT_EQ(ErrorOf([&] { other.Adopt(std::move(refused)); }),
              "NUtils_NTcpConnection_ETH_SOCKET_CONNECT_FAILED : Failed to connect to server.");
    EXPECT_FALSE(other.IsConnected());
}

TEST(NTcpTest, IdleServerStopsWithinAboutOnePoll)
{
    ZandorTest::ScratchDir scratch;
    // Held by pointer so that the destruction can be started, and timed, at a chosen moment.
    auto server = std::make_unique<TestServer>();
    server->OpenAndListen();
    // The pause lets the server settle into its idle wait, the state from which stopping is to be
    // measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

} // namespace
