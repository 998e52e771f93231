#include "dcs/NDcsConnectionToHost.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace {

using DcsLinkTest::Channel;
using DcsLinkTest::ErrorOf;
using DcsLinkTest::Holds;
using Records = std::vector<std::string>;

// What a scripted laboratory host saw of one exchange.
struct HostSide {
    Records request;
    Records second;
    bool complete = false;
};

// The host's side of an exchange of two steps, each a packet of the tracer and the
// host's answer to it: REQ=INI and the tracer's answer block for the initialisation,
// the request and the job for an upload.
HostSide Converse(Channel& host, const Records& first, const Records& second)
{
    HostSide seen;
    seen.request = host.ReadAndAck();
    if (seen.request.empty() || !host.SendAndExpectAck(first)) {
        return seen;
    }
    seen.second = host.ReadAndAck(3000);
    seen.complete = !seen.second.empty() && host.SendAndExpectAck(second);
    return seen;
}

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
    explicit HostLink(int initialisation = NDcsOptions::INIT_AUTO, int connection = NDcsOptions::CONNECTION_REMOTE)
    {
        mOptions.mConnection.GoToID(connection);
        mOptions.mInitialization.GoToID(initialisation);
        mOptions.mIpAddress.SetValue("127.0.0.1");
        mOptions.mPort.SetValue(connection == NDcsOptions::CONNECTION_REMOTE ? mListener.Port()
                                                                              : DcsLinkTest::FreePort());
        mOptions.mSerialNumber.SetValue("ZDR-0815");
        NDcsEnvironment environment;
        NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, mOptions, false);
        mLink = std::make_shared<NDcsConnectionToHost>(environment, &mOptions);
        mLink->SetUpTransports();
        if (connection == NDcsOptions::CONNECTION_REMOTE) {
            mHost = mListener.Accept(3000);
        }
    }

    NDcsConnectionToHost& Link() { return *mLink; }
    Channel& Host() { return mHost; }
    NDcsOptions& Options() { return mOptions; }

private:
    ZandorTest::ScratchDir mScratch;
    DcsLinkTest::LoopbackNetwork mNetwork;
    DcsLinkTest::Listener mListener;
    NDcsOptions mOptions{DCS_OPTIONS_ETHERNET};
    std::shared_ptr<NDcsConnectionToHost> mLink;
    Channel mHost;
};

const Records GOOD_FIRST = {"STATUS=0"};
const Records GOOD_SECOND = {"ANS=INI", "STATUS=0", "DEF=FIRSTREQ;12", "TRCFMT=3;400;E;B"};

TEST(DcsHostLink, InitialisesAndUploadsAJob)
{
    HostLink link;
    ASSERT_TRUE(link.Host().IsOpen());
    EXPECT_TRUE(link.Link().IsReady());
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
    EXPECT_EQ(init.second, block);
    EXPECT_TRUE(link.Link().IsInitialized());
    EXPECT_EQ(link.Link().mRequestNumber.load(), 12u);
    EXPECT_EQ(link.Link().GetTraceFormat(), 3);

    NDcsPacket job;
    AddLines(job, {"JOB=123", "STATUS=5;x", "REM=ready"});
    auto upload = std::async(std::launch::async,
                             [&] { return Converse(link.Host(), {"ANS=12", "STATUS=0"}, {"STATUS=0"}); });
    EXPECT_EQ(ErrorOf([&] { link.Link().SendJobPacket("123", &job); }), "(nothing thrown)");
    const HostSide sent = upload.get();
    ASSERT_TRUE(sent.complete);
    EXPECT_EQ(sent.request, (Records{"REQ=12", "JOB=123", "VEN=QTV", "MODEL=ZDR", "TRCFMT=3;400;E"}));
    const Records packet = {"ANS=12", "DEV=TRC", "VEN=QTV", "MODEL=ZDR", "JOB=123", "STATUS=0;x", "REM=ready"};
    EXPECT_EQ(sent.second, packet);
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
        const char* error;
        int traceFormat;
    };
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
        host.get();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(link.Link().IsInitialized(), std::string(c.error) == "(nothing thrown)");
        EXPECT_EQ(link.Link().GetTraceFormat(), c.traceFormat);
    }
}

TEST(DcsHostLink, UnknownTraceFormatIsAnnouncedAsFormatOne)
{
    HostLink link;
    auto host = std::async(std::launch::async, [&] {
        Converse(link.Host(), GOOD_FIRST, {"STATUS=0", "DEF=x;9", "TRCFMT=7"});
        return Converse(link.Host(), {"STATUS=0"}, {"STATUS=0"});
    });
    NDcsPacket job;
    AddLines(job, {"JOB=5"});
    EXPECT_EQ(ErrorOf([&] { link.Link().SendJobPacket("5", &job); }), "(nothing thrown)");
    const HostSide sent = host.get();
    EXPECT_EQ(sent.request, (Records{"REQ=9", "JOB=5", "VEN=QTV", "MODEL=ZDR", "TRCFMT=1;400;E"}));
    // A job without a STATUS record gets one.
    EXPECT_EQ(sent.second, (Records{"ANS=9", "STATUS=0", "DEV=TRC", "VEN=QTV", "MODEL=ZDR", "JOB=5"}));
}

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
    EXPECT_EQ(link.Host().Drain(200), "");
    auto host = std::async(std::launch::async, [&] { return Converse(link.Host(), {"STATUS=0"}, {"STATUS=0"}); });
    NDcsPacket job;
    AddLines(job, {"JOB=1"});
    link.Link().SendJobPacket("1", &job);
    const HostSide sent = host.get();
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

TEST(DcsHostLink, HostThatRefusesTheRequestDoesNotGetTheJob)
{
    HostLink link(NDcsOptions::INIT_PRESET);
    link.Link().InitializeIfNeeded();
    std::string afterRefusal;
    auto host = std::async(std::launch::async, [&] {
        const Records request = link.Host().ReadAndAck();
        const bool acknowledged = link.Host().SendAndExpectAck({"ANS=0", "STATUS=4;BUSY"});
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
    EXPECT_FALSE(std::ifstream(NDcsConnectionToHost::LAST_SENT_JOB).good());
}

TEST(DcsHostLink, ListeningLinkWithoutHostInitialisesWithoutExchange)
{
    for (const int initialisation : {NDcsOptions::INIT_AUTO, NDcsOptions::INIT_PRESET}) {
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
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return server->IsListening(); }));
    Channel host = DcsLinkTest::Connect(std::stoi(server->mPort));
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
        ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return !link.Link().IsReady(); }));
        const auto start = DcsLinkTest::Clock::now();
        const std::string error = ErrorOf([&] { link.Link().InitializeIfNeeded(); });
        EXPECT_GE(DcsLinkTest::MsSince(start), 4800);
        if (initialisation == NDcsOptions::INIT_AUTO) {
            EXPECT_EQ(error, "NUtils_NWException_NON_TRANSLATED_ERROR : ERR_NO_HOST_CONNECTED");
            EXPECT_FALSE(link.Link().IsInitialized());
        } else {
            EXPECT_EQ(error, "(nothing thrown)");
            EXPECT_TRUE(link.Link().IsInitialized());
        }
    }
}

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
        first.SendAndExpectAck({"STATUS=0"});
        first.Close();
        DcsLinkTest::SleepMs(100);
        Channel second = DcsLinkTest::Connect(port);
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
    DcsLinkTest::Pty pty;
    NDcsOptions options(DCS_OPTIONS_SERIAL);
    options.mSimulationSerialPort.SetValue(pty.SlavePath());
    options.mBaudRate.GoToID(4);
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, true);
    auto link = std::make_shared<NDcsConnectionToHost>(environment, &options);
    link->SetUpTransports();
    EXPECT_TRUE(link->IsReady());
    auto host = std::async(std::launch::async, [&] {
        Converse(pty.Master(), GOOD_FIRST, GOOD_SECOND);
        return Converse(pty.Master(), {"ANS=12", "STATUS=0"}, {"STATUS=0"});
    });
    link->InitializeIfNeeded();
    NDcsPacket job;
    AddLines(job, {"JOB=42", "R=2500;2500;2500"});
    EXPECT_EQ(ErrorOf([&] { link->SendJobPacket("42", &job); }), "(nothing thrown)");
    const HostSide sent = host.get();
    EXPECT_TRUE(sent.complete);
    EXPECT_TRUE(Holds(sent.second, "R=2500;2500;2500"));
    EXPECT_EQ(sent.request.front(), "REQ=12");
}

TEST(DcsHostLink, ReadinessByTransport)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    NDcsOptions none(DCS_OPTIONS_NONE);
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
        NDcsConnectionToHost other(environment, &serial);
        EXPECT_EQ(serial.mTrcAngle.CountObservers(), observers + 1);
    }
    EXPECT_EQ(serial.mTrcAngle.CountObservers(), observers);
}

} // namespace
