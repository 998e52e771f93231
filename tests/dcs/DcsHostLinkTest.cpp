/*
 * Drives the tracer's link to a laboratory host against scripted peers, over loopback TCP or a
 * pseudo terminal, and compares the records each side got. The link's calls block until the host
 * has answered, so the host's script runs through std::async while the test thread initialises or
 * uploads, and its future is collected before the records are judged. HostLink builds a ready link
 * from options, and Converse plays the usual two steps of an exchange. The later tests let the
 * tracer listen, put strangers beside the host and move a hand clock instead of waiting: there
 * CalledTracer supplies the link, Pending keeps a blocked call off the test thread, and Uploads
 * joins both with a host script.
 */
#include "dcs/NDcsConnectionToHost.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace {

using DcsLinkTest::Channel;
using DcsLinkTest::ErrorOf;
using DcsLinkTest::Holds;
using Records = std::vector<std::string>;

// What a scripted laboratory host saw of one exchange.
struct HostSide {
    // Records of the tracer's first packet; empty when none arrived, which ends the exchange.
    Records request;
    // What the tracer sent after the first answer; stays empty if the exchange broke off before
    // that.
    Records second;
    // Set only when both packets arrived and the tracer acknowledged both answers.
    bool complete = false;
};

// The host's side of an exchange of two steps, each a packet of the tracer and the
// host's answer to it: REQ=INI and the tracer's answer block for the initialisation,
// the request and the job for an upload.
HostSide Converse(Channel& host, const Records& first, const Records& second)
{
    HostSide seen;
    seen.request = host.ReadAndAck();
    // Leaving here keeps complete false and second empty, so a caller can tell a broken first step
    // from a finished exchange.
    if (seen.request.empty() || !host.SendAndExpectAck(first)) {
        return seen;
    }
    seen.second = host.ReadAndAck(3000);
    // The second answer goes out only if a second packet came: a tracer that stops after the first
    // answer gets nothing more.
    seen.complete = !seen.second.empty() && host.SendAndExpectAck(second);
    return seen;
}

// Turns each line into a record of its own, handed over to the packet as a unique_ptr, in the
// order of the list.
void AddLines(NDcsPacket& packet, const Records& lines)
{
    for (const std::string& line : lines) {
        packet.addRecord(std::make_unique<NDcsRecord>(line));
    }
}

// A host link of the device role to a scripted laboratory host on 127.0.0.1, the
// tracer calling it (Remote).
class HostLink {
public:
    // The order matters: the options are complete before the environment is configured from them,
    // the link is built from both, and only SetUpTransports brings up the connection. Accept
    // therefore comes last, once the tracer has had reason to call.
    explicit HostLink(int initialisation = NDcsOptions::INIT_AUTO, int connection = NDcsOptions::CONNECTION_REMOTE)
    {
        mOptions.mConnection.GoToID(connection);
        mOptions.mInitialization.GoToID(initialisation);
        mOptions.mIpAddress.SetValue("127.0.0.1");
        // A calling tracer needs the port of the listener that already exists; a listening one
        // gets a free port to open itself.
        mOptions.mPort.SetValue(connection == NDcsOptions::CONNECTION_REMOTE ? mListener.Port()
                                                                              : DcsLinkTest::FreePort());
        mOptions.mSerialNumber.SetValue("ZDR-0815");
        NDcsEnvironment environment;
        NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, mOptions, false);
        mLink = std::make_shared<NDcsConnectionToHost>(environment, &mOptions);
        mLink->SetUpTransports();
        if (connection == NDcsOptions::CONNECTION_REMOTE) {
            // In the Local mode mHost stays a default Channel, and the test connects its own
            // peers.
            mHost = mListener.Accept(3000);
        }
    }

    NDcsConnectionToHost& Link() { return *mLink; }
    Channel& Host() { return mHost; }
    NDcsOptions& Options() { return mOptions; }

private:
    // Members are destroyed in reverse order, so the link goes before the options it holds a
    // pointer to, and the scratch directory goes last of all.
    ZandorTest::ScratchDir mScratch;
    DcsLinkTest::LoopbackNetwork mNetwork;
    DcsLinkTest::Listener mListener;
    NDcsOptions mOptions{DCS_OPTIONS_ETHERNET};
    std::shared_ptr<NDcsConnectionToHost> mLink;
    Channel mHost;
};

// The answer to the first packet of an exchange: status zero lets the tracer go on to the second.
const Records GOOD_FIRST = {"STATUS=0"};
// Closes the initialisation: the second field of DEF, 12, becomes the request number, and the
// first field of TRCFMT, 3, the trace format.
const Records GOOD_SECOND = {"ANS=INI", "STATUS=0", "DEF=FIRSTREQ;12", "TRCFMT=3;400;E;B"};

TEST(DcsHostLink, InitialisesAndUploadsAJob)
{
    HostLink link;
    ASSERT_TRUE(link.Host().IsOpen());
    EXPECT_TRUE(link.Link().IsReady());
    // Started before the link is called, because InitializeIfNeeded does not return until somebody
    // has played the host.
    auto host = std::async(std::launch::async, [&] { return Converse(link.Host(), GOOD_FIRST, GOOD_SECOND); });
    EXPECT_EQ(ErrorOf([&] { link.Link().InitializeIfNeeded(); }), "(nothing thrown)");
    const HostSide init = host.get();
    ASSERT_TRUE(init.complete);
    EXPECT_EQ(init.request, (Records{"REQ=INI"}));
    const Records block = {"ANS=INI",          "STATUS=0",         "DEV=TRC",          "VEN=QTV",
                           "MODEL=ZDR",        "OMAV=3.11",        "SN=ZDR-0815",      "TRCFMT=1;400;E;B",
                           "TRCFMT=1;400;U;B", "TRCFMT=1;400;C;B", "TRCFMT=1;800;E;B", "TRCFMT=1;800;U;B",
                           "TRCFMT=1;800;C;B", "DRLFMT=C",         "DRLFMT=E",         "DRLFMT=B",
                           "DEF=FIRSTREQ",     "D=JOB;STATUS;DO;BSIZ;CIRC;CSIZ;DBL;FCRV;FTYP;HBOX;TNORM;VBOX;ZTILT",
                           "ENDDEF=FIRSTREQ"};
    // Compares the whole block, so a record added, dropped or moved in the tracer's answer fails
    // here.
    EXPECT_EQ(init.second, block);
    EXPECT_TRUE(link.Link().IsInitialized());
    EXPECT_EQ(link.Link().mRequestNumber.load(), 12u);
    EXPECT_EQ(link.Link().GetTraceFormat(), 3);

    NDcsPacket job;
    // The status of 5 is there to be overwritten: the packet that goes out carries STATUS=0;x,
    // with the text after the semicolon kept.
    AddLines(job, {"JOB=123", "STATUS=5;x", "REM=ready"});
    auto upload = std::async(std::launch::async,
                             [&] { return Converse(link.Host(), {"ANS=12", "STATUS=0"}, {"STATUS=0"}); });
    EXPECT_EQ(ErrorOf([&] { link.Link().SendJobPacket("123", &job); }), "(nothing thrown)");
    const HostSide sent = upload.get();
    ASSERT_TRUE(sent.complete);
    // Both values of the initialisation come back here: request number 12 as REQ=12 and format 3
    // as TRCFMT=3.
    EXPECT_EQ(sent.request, (Records{"REQ=12", "JOB=123", "VEN=QTV", "MODEL=ZDR", "TRCFMT=3;400;E"}));
    const Records packet = {"ANS=12", "DEV=TRC", "VEN=QTV", "MODEL=ZDR", "JOB=123", "STATUS=0;x", "REM=ready"};
    EXPECT_EQ(sent.second, packet);
    // The copy kept on disk holds one record a line and must equal the packet the host received,
    // not the job as it was passed in.
    std::ifstream kept(NDcsConnectionToHost::LAST_SENT_JOB);
    std::string line;
    Records lines;
    while (std::getline(kept, line)) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, packet);
}

TEST(DcsHostLink, HostAnswersDecideTheInitialisation)
{
    struct Case {
        Records first;
        Records second;
        // Searched for as a part of the message, so it need not be the whole text of the
        // exception.
        const char* error;
        // The format after the attempt; -1 means that none was taken over.
        int traceFormat;
    };
    // A missing STATUS counts as a status other than zero, while text after the zero, as in
    // STATUS=0;READY, does no harm. In the second answer the status is judged before DEF is used:
    // STATUS=3 fails although DEF=x;12 is complete. A missing DEF and a DEF without a second field
    // give different errors, and the name in DEF is not compared, since DEF=x;9 passes.
    const Case cases[] = {
        {{"STATUS=1"}, GOOD_SECOND, "ERR_NON_ZERO_STATUS", -1},
        {{"ANS=INI"}, GOOD_SECOND, "ERR_NON_ZERO_STATUS", -1},
        {{"STATUS=0;READY"}, GOOD_SECOND, "(nothing thrown)", 3},
        {GOOD_FIRST, {"STATUS=0", "TRCFMT=2"}, "ERR_INVALID_DEF_RESPONSE", -1},
        {GOOD_FIRST, {"STATUS=3", "DEF=x;12"}, "ERR_NON_ZERO_STATUS", -1},
        {GOOD_FIRST, {"STATUS=0", "DEF=x"}, "ERR_INVALID_INDEX", -1},
        {GOOD_FIRST, {"STATUS=0", "DEF=x;9", "TRCFMT=7;400;E"}, "(nothing thrown)", 7},
    };
    for (const Case& c : cases) {
        HostLink link;
        auto host = std::async(std::launch::async, [&] { return Converse(link.Host(), c.first, c.second); });
        const std::string error = ErrorOf([&] { link.Link().InitializeIfNeeded(); });
        // Only awaited, not judged: where the first answer is refused the exchange ends incomplete
        // by design.
        host.get();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Success of the call and the initialised state must agree in each row: a refused host
        // leaves the link uninitialised.
        EXPECT_EQ(link.Link().IsInitialized(), std::string(c.error) == "(nothing thrown)");
        EXPECT_EQ(link.Link().GetTraceFormat(), c.traceFormat);
    }
}

TEST(DcsHostLink, UnknownTraceFormatIsAnnouncedAsFormatOne)
{
    HostLink link;
    auto host = std::async(std::launch::async, [&] {
        // Serves the initialisation, which SendJobPacket runs by itself here because the test did
        // not call InitializeIfNeeded first. The second Converse then takes the upload.
        Converse(link.Host(), GOOD_FIRST, {"STATUS=0", "DEF=x;9", "TRCFMT=7"});
        return Converse(link.Host(), {"STATUS=0"}, {"STATUS=0"});
    });
    NDcsPacket job;
    AddLines(job, {"JOB=5"});
    EXPECT_EQ(ErrorOf([&] { link.Link().SendJobPacket("5", &job); }), "(nothing thrown)");
    const HostSide sent = host.get();
    // The number 9 is taken from the host's DEF, but format 7 is replaced by 1 in the request.
    EXPECT_EQ(sent.request, (Records{"REQ=9", "JOB=5", "VEN=QTV", "MODEL=ZDR", "TRCFMT=1;400;E"}));
    // A job without a STATUS record gets one.
    EXPECT_EQ(sent.second, (Records{"ANS=9", "STATUS=0", "DEV=TRC", "VEN=QTV", "MODEL=ZDR", "JOB=5"}));
}

// With INIT_NONE there is no host-given number, so the upload opens with TRC in its place, in both
// REQ and ANS, and the link stays uninitialised even after it has succeeded.
TEST(DcsHostLink, WithoutInitialisationUploadsAsTraceRequests)
{
    HostLink link(NDcsOptions::INIT_NONE);
    auto host = std::async(std::launch::async, [&] { return Converse(link.Host(), {"STATUS=0"}, {"STATUS=0"}); });
    NDcsPacket job;
    AddLines(job, {"JOB=77"});
    EXPECT_EQ(ErrorOf([&] { link.Link().SendJobPacket("77", &job); }), "(nothing thrown)");
    const HostSide sent = host.get();
    EXPECT_EQ(sent.request, (Records{"REQ=TRC", "JOB=77", "VEN=QTV", "MODEL=ZDR", "TRCFMT=1;400;E"}));
    ASSERT_FALSE(sent.second.empty());
    EXPECT_EQ(sent.second.front(), "ANS=TRC");
    EXPECT_FALSE(link.Link().IsInitialized());
}

TEST(DcsHostLink, PresetInitialisesWithoutAnExchange)
{
    HostLink link(NDcsOptions::INIT_PRESET);
    link.Link().InitializeIfNeeded();
    EXPECT_TRUE(link.Link().IsInitialized());
    // Nothing may have reached the host by now, not even REQ=INI; the first bytes it sees belong
    // to the upload below.
    EXPECT_EQ(link.Host().Drain(200), "");
    auto host = std::async(std::launch::async, [&] { return Converse(link.Host(), {"STATUS=0"}, {"STATUS=0"}); });
    NDcsPacket job;
    AddLines(job, {"JOB=1"});
    link.Link().SendJobPacket("1", &job);
    const HostSide sent = host.get();
    // Without a DEF from the host the request number is 0, and the format is announced as 1.
    EXPECT_EQ(sent.request, (Records{"REQ=0", "JOB=1", "VEN=QTV", "MODEL=ZDR", "TRCFMT=1;400;E"}));
}

TEST(DcsHostLink, FinalStatusOtherThanZeroFailsTheUpload)
{
    HostLink link(NDcsOptions::INIT_PRESET);
    link.Link().InitializeIfNeeded();
    auto host = std::async(std::launch::async,
                           [&] { return Converse(link.Host(), {"STATUS=0"}, {"ANS=0", "STATUS=2"}); });
    NDcsPacket job;
    AddLines(job, {"JOB=1"});
    const std::string error = ErrorOf([&] { link.Link().SendJobPacket("1", &job); });
    host.get();
    EXPECT_NE(error.find("ERR_STATUS"), std::string::npos) << error;
    EXPECT_NE(error.find("is STATUS=2"), std::string::npos) << error;
}

// Plays the host by hand instead of using Converse, which would read and acknowledge a second
// packet; here the raw bytes after the refusal matter.
TEST(DcsHostLink, HostThatRefusesTheRequestDoesNotGetTheJob)
{
    HostLink link(NDcsOptions::INIT_PRESET);
    link.Link().InitializeIfNeeded();
    std::string afterRefusal;
    auto host = std::async(std::launch::async, [&] {
        const Records request = link.Host().ReadAndAck();
        const bool acknowledged = link.Host().SendAndExpectAck({"ANS=0", "STATUS=4;BUSY"});
        // Written on the host's thread and read by the test only after host.get(), which orders
        // the two accesses.
        afterRefusal = link.Host().Drain(1000);
        return !request.empty() && acknowledged;
    });
    NDcsPacket job;
    AddLines(job, {"JOB=1"});
    const std::string error = ErrorOf([&] { link.Link().SendJobPacket("1", &job); });
    EXPECT_TRUE(host.get());
    EXPECT_NE(error.find("ERR_STATUS"), std::string::npos) << error;
    EXPECT_NE(error.find("is STATUS=4;BUSY"), std::string::npos) << error;
    EXPECT_EQ(afterRefusal, "");
    // No copy is kept of a job that was refused at the request.
    EXPECT_FALSE(std::ifstream(NDcsConnectionToHost::LAST_SENT_JOB).good());
}

TEST(DcsHostLink, ListeningLinkWithoutHostInitialisesWithoutExchange)
{
    for (const int initialisation : {NDcsOptions::INIT_AUTO, NDcsOptions::INIT_PRESET}) {
        // No host script is needed: with nobody connected, a listening link marks itself
        // initialised at once instead of waiting for a caller, in both modes.
        HostLink link(initialisation, NDcsOptions::CONNECTION_LOCAL);
        EXPECT_FALSE(link.Link().IsReady());
        link.Link().InitializeIfNeeded();
        EXPECT_TRUE(link.Link().IsInitialized());
    }
}

TEST(DcsHostLink, ListeningLinkInitialisesWithTheHostThatCalled)
{
    HostLink link(NDcsOptions::INIT_AUTO, NDcsOptions::CONNECTION_LOCAL);
    const auto server = link.Link().GetTcpTransport()->GetServer();
    // Connecting before the server listens would be refused.
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return server->IsListening(); }));
    Channel host = DcsLinkTest::Connect(std::stoi(server->mPort));
    // Waits until the server has taken the call. Initialising earlier would find nobody connected
    // and finish without an exchange, leaving the script unanswered.
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return link.Link().IsReady(); }));
    auto answers = std::async(std::launch::async, [&] { return Converse(host, GOOD_FIRST, GOOD_SECOND); });
    EXPECT_EQ(ErrorOf([&] { link.Link().InitializeIfNeeded(); }), "(nothing thrown)");
    EXPECT_TRUE(answers.get().complete);
    EXPECT_EQ(link.Link().mRequestNumber.load(), 12u);
}

TEST(DcsHostLink, LostHostIsAwaitedFiveSeconds)
{
    for (const int initialisation : {NDcsOptions::INIT_AUTO, NDcsOptions::INIT_PRESET}) {
        HostLink link(initialisation);
        link.Host().Close();
        // The link learns of the closed socket only after a while; calling it sooner could still
        // find the old connection.
        ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return !link.Link().IsReady(); }));
        const auto start = DcsLinkTest::Clock::now();
        const std::string error = ErrorOf([&] { link.Link().InitializeIfNeeded(); });
        // Somewhat below the full five seconds, to leave room for the coarseness of timers.
        EXPECT_GE(DcsLinkTest::MsSince(start), 4800);
        // Both modes sit out the wait, but only the one that needs an exchange fails at its end;
        // the preset one has nothing to ask and counts as initialised.
        if (initialisation == NDcsOptions::INIT_AUTO) {
            EXPECT_EQ(error, "NUtils_NWException_NON_TRANSLATED_ERROR : ERR_NO_HOST_CONNECTED");
            EXPECT_FALSE(link.Link().IsInitialized());
        } else {
            EXPECT_EQ(error, "(nothing thrown)");
            EXPECT_TRUE(link.Link().IsInitialized());
        }
    }
}

// Between the accepted request and the job the connection changes hands. The upload has to end
// with an error rather than continue on whatever connection is open by then, since the newcomer
// has not accepted anything.
TEST(DcsHostLink, AJobNeverReachesAHostThatCameInBetween)
{
    HostLink link(NDcsOptions::INIT_PRESET, NDcsOptions::CONNECTION_LOCAL);
    link.Link().InitializeIfNeeded();
    const auto server = link.Link().GetTcpTransport()->GetServer();
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return server->IsListening(); }));
    const int port = std::stoi(server->mPort);
    Channel first = DcsLinkTest::Connect(port);
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return link.Link().IsReady(); }));

    std::string secondSaw;
    auto hosts = std::async(std::launch::async, [&] {
        // The first host answers the request and leaves; another one takes its place.
        first.ReadAndAck();
        // An accepting answer, so that the job is the next thing the tracer would send.
        first.SendAndExpectAck({"STATUS=0"});
        first.Close();
        DcsLinkTest::SleepMs(100);
        Channel second = DcsLinkTest::Connect(port);
        // Only listens, without acknowledging; any byte of the job sent to the new connection
        // would end up in secondSaw.
        secondSaw = second.Drain(7000);
    });
    NDcsPacket job;
    AddLines(job, {"JOB=secret"});
    const std::string error = ErrorOf([&] { link.Link().SendJobPacket("secret", &job); });
    hosts.get();
    EXPECT_NE(error.find("ERR_NO_RESPONSE_FROM_HOST"), std::string::npos) << error;
    EXPECT_EQ(secondSaw, "");
}

TEST(DcsHostLink, OverASerialLine)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    // The link opens the slave end by its path as if it were a serial port, and the script talks
    // on the master end.
    DcsLinkTest::Pty pty;
    NDcsOptions options(DCS_OPTIONS_SERIAL);
    options.mSimulationSerialPort.SetValue(pty.SlavePath());
    options.mBaudRate.GoToID(4);
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, true);
    auto link = std::make_shared<NDcsConnectionToHost>(environment, &options);
    link->SetUpTransports();
    // A serial line has no caller to wait for: the link is ready as soon as its transport is set
    // up.
    EXPECT_TRUE(link->IsReady());
    auto host = std::async(std::launch::async, [&] {
        // One script for two exchanges: the first serves InitializeIfNeeded, the second the upload
        // with the number 12 learned from the first.
        Converse(pty.Master(), GOOD_FIRST, GOOD_SECOND);
        return Converse(pty.Master(), {"ANS=12", "STATUS=0"}, {"STATUS=0"});
    });
    link->InitializeIfNeeded();
    NDcsPacket job;
    AddLines(job, {"JOB=42", "R=2500;2500;2500"});
    EXPECT_EQ(ErrorOf([&] { link->SendJobPacket("42", &job); }), "(nothing thrown)");
    const HostSide sent = host.get();
    EXPECT_TRUE(sent.complete);
    // A record of measurements must cross the line unchanged.
    EXPECT_TRUE(Holds(sent.second, "R=2500;2500;2500"));
    EXPECT_EQ(sent.request.front(), "REQ=12");
}

TEST(DcsHostLink, ReadinessByTransport)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    NDcsOptions none(DCS_OPTIONS_NONE);
    // Without a transport there is nothing to be ready, whatever the state of the options.
    NDcsConnectionToHost bare(NDcsEnvironment(), &none);
    EXPECT_FALSE(bare.IsReady());

    DcsLinkTest::Pty pty;
    NDcsOptions serial(DCS_OPTIONS_SERIAL);
    serial.mSimulationSerialPort.SetValue(pty.SlavePath());
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, serial, true);
    NDcsConnectionToHost link(environment, &serial);
    link.SetUpTransports();
    EXPECT_TRUE(link.IsReady());
    // Only observes the parameters of its block while it lives.
    const int observers = serial.mTrcAngle.CountObservers();
    {
        // The constructor adds one observer and the destructor must take it away again; one left
        // behind in the longer-lived options would refer to a link that is gone.
        NDcsConnectionToHost other(environment, &serial);
        EXPECT_EQ(serial.mTrcAngle.CountObservers(), observers + 1);
    }
    EXPECT_EQ(serial.mTrcAngle.CountObservers(), observers);
}

} // namespace

namespace {

// For waits in real time only: it stretches them by the time scale of the test run. Steps of the
// hand clock are passed unscaled.
int Scaled(int ms)
{
    return static_cast<int>(ZandorTest::Scaled(std::chrono::milliseconds(ms)).count());
}

// The tracer as the device of laboratory hosts that call it (Connection Local), on a
// clock the test moves: it speaks first, and a host answers. Initialised while
// nobody has called, as the connect-to-host state leaves it.
class CalledTracer {
public:
    explicit CalledTracer(int initialisation = NDcsOptions::INIT_AUTO)
        : mLink(initialisation, NDcsOptions::CONNECTION_LOCAL),
          mServer(mLink.Link().GetTcpTransport()->GetServer()),
          mPort(std::stoi(mServer->mPort))
    {
        // Nobody has called yet, so this ends without an exchange. The initialisation proper is
        // made up for at the first upload, which is why the tests expect REQ=INI there.
        mLink.Link().InitializeIfNeeded();
    }
    bool IsListening() const { return DcsLinkTest::WaitFor([&] { return mServer->IsListening(); }); }

    // A peer that calls from the address, once the server has taken it.
    Channel Call(const char* from)
    {
        // The peer binds to the given loopback address, and the same address then finds its
        // connection in the server; two peers of one test therefore need different ones.
        Channel peer = DcsLinkTest::Connect(mPort, from);
        const bool taken = DcsLinkTest::WaitFor(
            [&] {
                const auto connection = mServer->GetConnection(from);
                return connection && !connection->IsClosed();
            },
            Scaled(3000));
        // A closed Channel stands for failure, which the tests check with IsOpen(). The move is
        // spelled out because an operand of the conditional operator is not moved implicitly.
        return taken ? std::move(peer) : Channel();
    }
    int Port() const { return mPort; }

    NDcsConnectionToHost& Link() { return mLink.Link(); }
    NDcsTcpServer& Server() { return *mServer; }

private:
    // Must stay ahead of the other two members: the server is taken from the link, and the port
    // from the server, in the order of declaration.
    HostLink mLink;
    std::shared_ptr<NDcsTcpServer> mServer;
    const int mPort;
};

// A call of the link on a thread of its own while the test moves the clock. Whatever
// it still waits for when the test ends runs out at once, so that a test that fails
// does not hang.
class Pending {
public:
    // ErrorOf turns an exception of the call into text on the thread itself, so that fetching the
    // result does not throw it again in the test.
    Pending(DcsLinkTest::HandClock& clock, std::function<void()> call)
        : mClock(clock), mResult(std::async(std::launch::async, [call = std::move(call)] { return ErrorOf(call); }))
    {
    }
    ~Pending()
    {
        // The future is no longer valid once Result has fetched the text, and then nothing is left
        // to wait for. Otherwise an hour on the hand clock lets the waits of the call expire
        // before the thread is joined.
        if (mResult.valid()) {
            mClock.AdvanceMs(3600000);
            mResult.wait();
        }
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    // What the call threw, "(nothing thrown)", or "(still waiting)" after the time.
    std::string Result(int timeoutMs)
    {
        // A timeout leaves the future untouched, so Result may be asked again later; after a real
        // result it may not, since get() empties the future.
        if (mResult.wait_for(std::chrono::milliseconds(Scaled(timeoutMs))) != std::future_status::ready) {
            return "(still waiting)";
        }
        return mResult.get();
    }

private:
    // Held by reference and used in the destructor, so the clock has to be declared before the
    // Pending.
    DcsLinkTest::HandClock& mClock;
    std::future<std::string> mResult;
};

// A laboratory host that answers the initialisation, when it is asked for one, and
// one upload, on a thread of its own. The tracer uploads the job of the number
// meanwhile; the test looks on while it waits. Whether the host got the job.
testing::AssertionResult Uploads(DcsLinkTest::HandClock& clock, NDcsConnectionToHost& link, Channel& host,
                                 bool initialises, const std::string& number,
                                 const std::function<void()>& meanwhile = [] {})
{
    auto script = std::async(std::launch::async, [&host, initialises] {
        std::vector<HostSide> seen;
        if (initialises) {
            seen.push_back(Converse(host, GOOD_FIRST, GOOD_SECOND));
        }
        // After a failed initialisation the script stops rather than wait for an upload request
        // that cannot be expected; the incomplete step is reported below.
        if (seen.empty() || seen.back().complete) {
            seen.push_back(Converse(host, {"ANS=12", "STATUS=0"}, {"STATUS=0"}));
        }
        return seen;
    });
    NDcsPacket job;
    AddLines(job, {"JOB=" + number, "REM=for the host only"});
    // Declared after the job, which its thread reads through a pointer: on leaving, the Pending is
    // destroyed first and waits for that thread.
    Pending upload(clock, [&] { link.SendJobPacket(number, &job); });
    // Runs on the test's thread while the upload is blocked, which makes it the place to move the
    // clock or watch another peer.
    meanwhile();
    const std::string result = upload.Result(30000);
    // Joined before the result is judged, so the script no longer uses the host's channel on any
    // of the returns below.
    const std::vector<HostSide> seen = script.get();
    if (result != "(nothing thrown)") {
        return testing::AssertionFailure() << "the upload ended with " << result;
    }
    for (const HostSide& step : seen) {
        if (!step.complete) {
            return testing::AssertionFailure() << "the host saw a step cut short";
        }
    }
    // Complete steps show only that packets were exchanged. The number and the remark must both be
    // in the last one to prove that it was the job.
    if (!Holds(seen.back().second, "JOB=" + number) || !Holds(seen.back().second, "REM=for the host only")) {
        return testing::AssertionFailure() << "the host got no job";
    }
    return testing::AssertionSuccess();
}

// Whether the bytes a stranger got hold no more than REQ=INI frames: nothing of a job.
bool OnlyAskedToInitialise(const std::string& bytes)
{
    // Walks from one FS to the next and cuts each frame at its GS, both included: FS at 0 and GS
    // at 8 give 9 characters. A frame without GS is taken to the end of the text. Empty input
    // passes.
    for (size_t begin = bytes.find('\x1c'); begin != std::string::npos; begin = bytes.find('\x1c', begin + 1)) {
        const size_t end = bytes.find('\x1d', begin);
        if (DcsLinkTest::RecordsOf(bytes.substr(begin, end == std::string::npos ? end : end - begin + 1)) !=
            Records{"REQ=INI"}) {
            return false;
        }
    }
    // Catches job text outside any frame, which the loop does not look at.
    return bytes.find("JOB") == std::string::npos;
}

using Stranger = DcsLinkTest::GuestBytes;

const std::vector<Stranger>& Strangers()
{
    // Three ways of holding a connection without being a host: saying nothing, sending something
    // that is no proper packet, and sending a well-formed answer to a question nobody asked. Empty
    // bytes mark the silent one.
    static const std::vector<Stranger> strangers = {
        {"silent", 25000, ""},
        {"FS, a byte and GS every 25 s", 25000, "\x1c" "x" "\x1d"},
        {"an unasked frame whose CRC checks every 25 s", 25000, DcsLinkTest::Frame({"ANS=INI", "STATUS=0"})},
    };
    return strangers;
}

// Moves the clock in steps of the stranger's period up to the time, the stranger
// sending its bytes at each.
void Squat(DcsLinkTest::HandClock& clock, Channel& stranger, const Stranger& kind, int64_t ms)
{
    // The last step is cut to what is left: 60000 ms at a period of 25000 gives steps of 25000,
    // 25000 and 10000, with the bytes sent after each. The period must be above zero or the loop
    // would not end.
    for (int64_t passed = 0; passed < ms; passed += kind.everyMs) {
        clock.AdvanceMs(std::min(kind.everyMs, ms - passed));
        if (!kind.bytes.empty()) {
            stranger.Write(kind.bytes);
        }
    }
}

TEST(DcsHostLink, AHostThatCallsAfterAStrangerIsServedAndTheStrangerGetsNothing)
{
    for (const Stranger& kind : Strangers()) {
        SCOPED_TRACE(kind.what);
        DcsLinkTest::HandClock clock;
        CalledTracer tracer;
        ASSERT_TRUE(tracer.IsListening());
        Channel stranger = tracer.Call("127.0.0.2");
        ASSERT_TRUE(stranger.IsOpen());
        // Five periods of the stranger pass before the host calls, so the stranger is long
        // established by then.
        Squat(clock, stranger, kind, 125000);
        Channel host = tracer.Call("127.0.0.1");
        ASSERT_TRUE(host.IsOpen());
        // A host says nothing before it is asked, and keeps its connection all the same.
        Squat(clock, stranger, kind, 2 * NDcsTcpServer::NEWCOMER_LIMIT_MS);
        EXPECT_FALSE(host.WaitClosed(1500)) << "the host was closed";

        // The tracer has only been initialised without a host so far, hence the script expects
        // REQ=INI before the upload.
        EXPECT_TRUE(Uploads(clock, tracer.Link(), host, true, "123"));
        // Stricter than in the flood test: being the older caller, the stranger must not even have
        // seen REQ=INI.
        EXPECT_EQ(stranger.Drain(200), "") << "the stranger was asked";
    }
}

TEST(DcsHostLink, AHostQuietBetweenJobsKeepsItsLinkWhateverAStrangerSends)
{
    for (const Stranger& kind : Strangers()) {
        SCOPED_TRACE(kind.what);
        DcsLinkTest::HandClock clock;
        CalledTracer tracer;
        ASSERT_TRUE(tracer.IsListening());
        Channel host = tracer.Call("127.0.0.1");
        ASSERT_TRUE(host.IsOpen());
        // By finishing an exchange the host sets itself apart from callers that merely connect;
        // the rest of the test relies on this.
        ASSERT_TRUE(Uploads(clock, tracer.Link(), host, true, "1"));

        // Quiet for longer than any exchange takes; a stranger calls and sends.
        clock.AdvanceMs(35000);
        Channel stranger = tracer.Call("127.0.0.2");
        ASSERT_TRUE(stranger.IsOpen());
        // The silent kind also sends one frame here, so each stranger has tried to pass for a host
        // at least once before the long wait.
        stranger.Write(kind.bytes.empty() ? DcsLinkTest::Frame({"ANS=INI", "STATUS=0"}) : kind.bytes);
        Squat(clock, stranger, kind, 2 * NDcsTcpServer::NEWCOMER_LIMIT_MS + 60000);
        EXPECT_FALSE(host.WaitClosed(500)) << "the host lost its link";

        // The next job goes to the host, without another initialisation.
        EXPECT_TRUE(Uploads(clock, tracer.Link(), host, false, "2"));
        EXPECT_EQ(stranger.Drain(200), "") << "the stranger was asked";
    }
}

// Moves the clock a step at a time, while the link waits, until the condition holds.
bool MoveUntil(DcsLinkTest::HandClock& clock, const std::function<bool()>& condition)
{
    // At most 100 steps of 1000 ms on the hand clock. Before each step the condition gets a short
    // real wait, so the link's threads can react to the last move instead of being overrun by the
    // next.
    for (int step = 0; step < 100; ++step) {
        if (DcsLinkTest::WaitFor(condition, Scaled(100))) {
            return true;
        }
        clock.AdvanceMs(1000);
    }
    return condition();
}

TEST(DcsHostLink, AStrangerThatCalledAfterTheHostIsAskedFirstAndClosedWhenItDoesNotAnswer)
{
    for (const int initialisation : {NDcsOptions::INIT_AUTO, NDcsOptions::INIT_PRESET}) {
        const bool automatic = initialisation == NDcsOptions::INIT_AUTO;
        SCOPED_TRACE(automatic ? "with the initialisation" : "without it");
        DcsLinkTest::HandClock clock;
        CalledTracer tracer(initialisation);
        ASSERT_TRUE(tracer.IsListening());
        Channel host = tracer.Call("127.0.0.1");
        // Must call after the host: the order of the calls decides who is asked first.
        Channel stranger = tracer.Call("127.0.0.2");
        ASSERT_TRUE(host.IsOpen() && stranger.IsOpen());

        Records first;
        bool closed = false;
        EXPECT_TRUE(Uploads(clock, tracer.Link(), host, automatic, "5", [&] {
            // The newest caller is asked first; it does not answer within the wait, is
            // closed, and the host is asked.
            first = DcsLinkTest::RecordsOf(stranger.ReadFrame(Scaled(5000)));
            // The clock has to be moved while the upload is pending, since the wait for the
            // stranger's answer runs on it and the upload cannot go on to the host before it
            // expires.
            closed = MoveUntil(clock, [&] { return stranger.WaitClosed(1); });
        }));
        ASSERT_FALSE(first.empty());
        // It got the first request and nothing more.
        EXPECT_EQ(first.front(), automatic ? "REQ=INI" : "REQ=0");
        EXPECT_TRUE(closed);
        EXPECT_EQ(stranger.Drain(100), "");
    }
}

TEST(DcsHostLink, CallersThatStaySilentAtTheInitialisationLeaveTheLinkListening)
{
    DcsLinkTest::HandClock clock;
    // Not a CalledTracer, whose constructor would initialise before anyone has called; here the
    // initialisation has to meet a caller that is already connected.
    HostLink link(NDcsOptions::INIT_AUTO, NDcsOptions::CONNECTION_LOCAL);
    const auto server = link.Link().GetTcpTransport()->GetServer();
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return server->IsListening(); }));
    const int port = std::stoi(server->mPort);
    Channel stranger = DcsLinkTest::Connect(port, "127.0.0.2");
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return link.Link().IsReady(); }));
    {
        // Kept in a block of its own, so that its thread has ended before the link is used again
        // below.
        Pending init(clock, [&] { link.Link().InitializeIfNeeded(); });
        ASSERT_EQ(DcsLinkTest::RecordsOf(stranger.ReadFrame(Scaled(5000))), Records{"REQ=INI"});
        ASSERT_TRUE(MoveUntil(clock, [&] { return stranger.WaitClosed(1); }));
        EXPECT_EQ(init.Result(20000), "(nothing thrown)");
    }
    EXPECT_TRUE(link.Link().IsInitialized());

    // The host that calls later is asked at the next upload.
    Channel host = DcsLinkTest::Connect(port);
    // The stranger has been closed, so readiness can now only come from the host.
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return link.Link().IsReady(); }));
    // The attempt with the silent caller did not count as an exchange: the host is still asked for
    // the initialisation.
    EXPECT_TRUE(Uploads(clock, link.Link(), host, true, "8"));
}

// A loopback address of its own for each caller: the server keeps one connection an
// address.
std::string CallerAddress(int block, int index)
{
    return "127." + std::to_string(block) + "." + std::to_string(index / 250) + "." + std::to_string(1 + index % 250);
}

// Callers that call and hang up, each listening for a moment first, until stopped;
// what they heard.
class Churn {
public:
    explicit Churn(int port)
        : mThread([this, port] {
              for (int index = 0; !mStop.load(); ++index) {
                  Channel caller = DcsLinkTest::Connect(port, CallerAddress(3, index % 2000).c_str());
                  // Listens without holding the lock, so Heard() and Calls() are not held up by a
                  // caller that is still waiting.
                  const std::string heard = caller.Drain(20);
                  const std::lock_guard<std::mutex> hold(mLock);
                  mHeard += heard;
                  ++mCalls;
              }
          })
    {
    }
    // Destroying a thread that is still joinable would end the program, also when a failed
    // assertion leaves the test early.
    ~Churn() { Stop(); }
    Churn(const Churn&) = delete;
    Churn& operator=(const Churn&) = delete;

    // May be called twice, by the test and again by the destructor: joinable() is false after the
    // first join. The loop sees the flag between two callers, so the current one still finishes.
    void Stop()
    {
        mStop.store(true);
        if (mThread.joinable()) {
            mThread.join();
        }
    }
    std::string Heard()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mHeard;
    }
    size_t Calls()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mCalls;
    }

private:
    std::atomic<bool> mStop{false};
    std::mutex mLock;
    std::string mHeard;
    size_t mCalls = 0;
    // Declared last because the thread starts inside the constructor and uses the flag, the lock
    // and both results at once.
    std::thread mThread;
};

size_t CountLines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DcsHostLink, AFloodOfIdleAndChurningCallersLeavesTheHostServedAndTheLogReadable)
{
    constexpr int IDLE_CALLERS = 500;
    DcsLinkTest::HandClock clock;
    CalledTracer tracer;
    ASSERT_TRUE(tracer.IsListening());
    std::vector<Channel> idle;
    const auto callIdle = [&](int block, int count) {
        // The server's count keeps growing, so the wait below measures from here: with MAX_PEERS
        // places, at least count minus MAX_PEERS of the new callers must have pushed somebody out.
        const size_t refused = tracer.Server().CountRefused();
        for (int i = 0; i < count; ++i) {
            idle.push_back(DcsLinkTest::Connect(tracer.Port(), CallerAddress(block, i).c_str()));
        }
        // Each one beyond the bound closes the oldest that never answered.
        return DcsLinkTest::WaitFor(
            [&] { return tracer.Server().CountRefused() >= refused + static_cast<size_t>(count) - NDcsTcpServer::MAX_PEERS; },
            Scaled(60000));
    };
    ASSERT_TRUE(callIdle(1, IDLE_CALLERS));
    Channel host = tracer.Call("127.0.0.1");
    ASSERT_TRUE(host.IsOpen());
    Churn churn(tracer.Port());
    // Makes sure that callers are really coming and going before the upload starts, and not only
    // once it is over.
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return churn.Calls() > 20; }, Scaled(10000)));

    EXPECT_TRUE(Uploads(clock, tracer.Link(), host, true, "31"));
    EXPECT_TRUE(tracer.Server().HasProvenPeer());

    // More idle callers while the host holds the link: the bound takes none but them.
    ASSERT_TRUE(callIdle(2, 100));
    EXPECT_LE(tracer.Server().CountPeers(), NDcsTcpServer::MAX_PEERS);
    EXPECT_FALSE(host.WaitClosed(300)) << "the host lost its link";
    // No initialisation this time: the second flood must not have cost the link what it agreed
    // with the host.
    EXPECT_TRUE(Uploads(clock, tracer.Link(), host, false, "32"));
    churn.Stop();
    // A churning caller may have been the newest at some moment and so have been asked to
    // initialise; that much is allowed, but nothing of a job. Stopping first makes the text final.
    EXPECT_TRUE(OnlyAskedToInitialise(churn.Heard()));
    for (Channel& caller : idle) {
        EXPECT_TRUE(OnlyAskedToInitialise(caller.Drain(1)));
    }

    // Some seven hundred callers came and went within a minute: their lines are a few
    // of each kind, not a few each.
    const NLogSource source("FloodTest");
    // A marker logged last and awaited in the file, since counting at once could miss lines still
    // on their way to it.
    NLog::Log(&source, NLog::LOG_COMM, NLog::LOG_LEVEL_1, "end of the flood");
    ASSERT_TRUE(DcsLinkTest::WaitFor(
        [] { return ZandorTest::ReadFile("logs/comm.log").find("end of the flood") != std::string::npos; },
        Scaled(10000)));
    // The 600 idle callers alone would break this bound at one line each.
    EXPECT_LT(CountLines(ZandorTest::ReadFile("logs/comm.log")), 100u);
}

} // namespace
