#include "dcs/NDcsBinaryTrace.h"
#include "dcs/NDcsConnectionToDevice.h"
#include "dcs/NDcsDiscoveryLinks.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsPeerWatch.h"
#include "dcs/NDcsUdpServer.h"
#include "utils/NTcpClient.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using DcsLinkTest::Channel;
using DcsLinkTest::Frame;
using DcsLinkTest::WaitFor;
using Records = std::vector<std::string>;

void WriteJob(const std::string& name, const Records& lines)
{
    fs::create_directories("savedJobs");
    std::ofstream file("savedJobs/" + name + ".job");
    for (const std::string& line : lines) {
        file << line << "\n";
    }
}

Records JobFile(const std::string& name)
{
    std::ifstream file("savedJobs/" + name + ".job");
    Records lines;
    std::string line;
    while (std::getline(file, line)) {
        lines.push_back(line);
    }
    return lines;
}

// A scripted edger: a TCP listener the tracer is to call, and a datagram socket to
// announce it with.
class Edger {
public:
    std::string Announcement(const std::string& ip = "127.0.0.1") const
    {
        return Frame({"REQ=CON", "IP=" + ip, "PORT=" + mListener.PortText(), "DEV=EDG"});
    }
    // Announces itself until the tracer calls, at most for the time.
    bool Join(int discoveryPort, int timeoutMs = 5000)
    {
        const auto start = DcsLinkTest::Clock::now();
        while (DcsLinkTest::MsSince(start) < timeoutMs) {
            mAnnouncer.SendTo(discoveryPort, Announcement());
            mLink = mListener.Accept(300);
            if (mLink.IsOpen()) {
                return true;
            }
        }
        return false;
    }
    // A request and the tracer's answer to it, acknowledged.
    Records Ask(const Records& request, int timeoutMs = 8000)
    {
        if (!mLink.SendAndExpectAck(request, timeoutMs)) {
            return {};
        }
        return mLink.ReadAndAck(timeoutMs);
    }
    Channel& Link() { return mLink; }
    DcsLinkTest::Datagrams& Announcer() { return mAnnouncer; }
    DcsLinkTest::Listener& Listener() { return mListener; }
    const DcsLinkTest::Listener& Listener() const { return mListener; }

private:
    DcsLinkTest::Listener mListener;
    DcsLinkTest::Datagrams mAnnouncer;
    Channel mLink;
};

// The tracer as host on Ethernet: the discovery server on 127.0.0.1 and the links it
// builds.
class Discovery {
public:
    explicit Discovery(size_t maxCalls = NDcsDiscoveryLinks::MAX_CALLS_IN_FLIGHT)
    {
        mOptions.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
        mOptions.mConnection.GoToID(NDcsOptions::CONNECTION_AUTO);
        NDcsEnvironmentBuilder::ConfigureForHostRole(&mEnvironment, mOptions, false);
        mServer = std::make_shared<NDcsUdpServer>("127.0.0.1", "0");
        mServer->Open();
        mLinks = std::make_unique<NDcsDiscoveryLinks>(mEnvironment, &mOptions, NDcsDiscoveryLinks::MAX_LINKS, maxCalls);
        mLinks->Listen(mServer);
    }
    ~Discovery()
    {
        mLinks.reset();
        mServer.reset();
    }
    int Port() const { return mServer->GetBoundPort(); }
    // Announces the device until the tracer calls it, at most for the time, and waits
    // for its link to be listed: the device may take the call a moment before the
    // tracer's thread has seen it through.
    bool Join(Edger& device, int timeoutMs = 5000) { return device.Join(Port(), timeoutMs) && Lists(device); }
    bool Lists(const Edger& device) const
    {
        return WaitFor([&] { return mLinks->FindLink("127.0.0.1", device.Listener().PortText()) != nullptr; });
    }
    NDcsDiscoveryLinks& Links() { return *mLinks; }
    NDcsUdpServer& Server() { return *mServer; }
    const NDcsEnvironment& Environment() const { return mEnvironment; }
    NDcsOptions& Options() { return mOptions; }

private:
    ZandorTest::ScratchDir mScratch;
    DcsLinkTest::LoopbackNetwork mNetwork;
    NDcsOptions mOptions{DCS_OPTIONS_ETHERNET};
    NDcsEnvironment mEnvironment;
    std::shared_ptr<NDcsUdpServer> mServer;
    std::unique_ptr<NDcsDiscoveryLinks> mLinks;
};

// Devices that join in turn until every link of the tracer is taken.
void TakeEveryLink(Discovery& tracer, std::vector<std::unique_ptr<Edger>>& devices)
{
    for (size_t i = 0; i < NDcsDiscoveryLinks::MAX_LINKS; ++i) {
        devices.push_back(std::make_unique<Edger>());
        ASSERT_TRUE(tracer.Join(*devices.back())) << i;
    }
}

// The answer to a request for a job the tracer does not have.
const Records NOT_FOUND = {"ANS=EDG", "STATUS=1;\"JOB NOT FOUND\""};

TEST(DcsDeviceLink, EdgerIsFoundAndInitialised)
{
    Discovery tracer;
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    EXPECT_EQ(tracer.Links().CountLinks(), 1u);
    NDcsConnectionToDevice* link = tracer.Links().FindLink("127.0.0.1", edger.Listener().PortText());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetRequestName(), "EDG");
    EXPECT_GT(link->GetConnectTime(), 0u);
    EXPECT_EQ(link->GetName(), "DcsToDevice");

    EXPECT_EQ(edger.Ask({"REQ=INI"}), (Records{"ANS=INI", "STATUS=0"}));
    const Records second = edger.Ask({"ANS=INI", "DEV=EDG", "DEF=7"});
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0], "ANS=INI");
    EXPECT_EQ(second[1], "STATUS=0");
    EXPECT_EQ(second[2].substr(0, 6), "DEF=7;");
    const int id = std::stoi(second[2].substr(6));
    EXPECT_GE(id, 0);
    EXPECT_LT(id, 100000);
    EXPECT_EQ(id, link->GetRequestId());
    EXPECT_EQ(second[3], "TRCFMT=1;400;E;B");

    // A device that names no definition of its own still gets a request number.
    EXPECT_EQ(edger.Ask({"REQ=INI"}), (Records{"ANS=INI", "STATUS=0"}));
    const Records bare = edger.Ask({"ANS=INI"});
    ASSERT_EQ(bare.size(), 4u);
    EXPECT_EQ(bare[2], "DEF=;" + std::to_string(link->GetRequestId()));
    EXPECT_EQ(link->GetRequestName(), "EDG");
}

TEST(DcsDeviceLink, AnInitialisationAnswerThatIsNotOneGetsNothing)
{
    Discovery tracer;
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    EXPECT_EQ(edger.Ask({"REQ=INI"}), (Records{"ANS=INI", "STATUS=0"}));
    EXPECT_TRUE(edger.Link().SendAndExpectAck({"ANS=FOO", "DEF=7"}));
    EXPECT_EQ(edger.Link().ReadFrame(1500), "");
    // The session goes on serving.
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
}

TEST(DcsDeviceLink, StoredJobsAreServed)
{
    struct Case {
        Records request;
        Records expected;
    };
    const Case cases[] = {
        {{"REQ=EDG", "JOB=123"}, {"ANS=EDG", "STATUS=0", "JOB=123", "FMFR=Acme"}},
        {{"REQ=4711", "JOB=124"}, {"ANS=4711", "STATUS=0", "JOB=124", "FRAM=protected"}},
        {{"REQ=FBK", "JOB=125"}, {"ANS=FBK", "STATUS=0", "JOB=125", "FRAM=plain"}},
        {{"REQ=EDG", "JOB=127"}, {"ANS=EDG", "STATUS=0", "JOB=127", "LMATTYPE=2"}},
        {{"REQ=EDG", "JOB=\"126\""}, {"ANS=EDG", "STATUS=0", "JOB=\"126\"", "FRAM=quoted"}},
        {{"REQ=EDG", "JOB=999"}, NOT_FOUND},
        {{"REQ=EDG", "JOB=../savedJobs/123"}, NOT_FOUND},
        {{"REQ=EDG", "JOB=.."}, NOT_FOUND},
    };
    Discovery tracer;
    WriteJob("123", {"ANS=OLD", "STATUS=9", "JOB=123", "FMFR=Acme"});
    WriteJob("124", {"JOB=124", "FRAM=plain"});
    WriteJob("124_p", {"JOB=124", "FRAM=protected"});
    WriteJob("125", {"FRAM=plain"});
    WriteJob("126", {"FRAM=quoted"});
    WriteJob("127", {"JOB=127", "LMATID=3;-1", "LMATTYPE=2"});
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    for (const Case& c : cases) {
        EXPECT_EQ(edger.Ask(c.request), c.expected) << c.request[0] << " " << c.request[1];
    }
}

TEST(DcsDeviceLink, JobsAreServedWithTheirTracesIntact)
{
    Discovery tracer;
    std::vector<short> radii;
    for (int i = 0; i < 400; ++i) {
        radii.push_back(static_cast<short>(2500 + (i % 7) * 40 - (i % 3) * 300));
    }
    NDcsBinaryTrace codec;
    const std::string encoded = "R=" + codec.ConvertToBinaryData(radii, 4);
    const Records job = {"JOB=200", "TRCFMT=4;400;E;R;F", encoded, "TRCFMT=1;400;E;L;F",
                         "R=2500;2510;2520;2530;2540;2550;2560;2570;2580;2590"};
    {
        fs::create_directories("savedJobs");
        std::ofstream file("savedJobs/200.job", std::ios::binary);
        for (const std::string& line : job) {
            file << line << "\n";
        }
    }
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    Records expected = {"ANS=EDG", "STATUS=0"};
    expected.insert(expected.end(), job.begin(), job.end());
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=200"}), expected);
}

TEST(DcsDeviceLink, TraceUploadIsStored)
{
    Discovery tracer;
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    const Records answer = {"ANS=TRC", "JOB=55", "STATUS=0"};
    EXPECT_EQ(edger.Ask({"REQ=TRC", "JOB=55"}), answer);
    const Records job = {"JOB=55", "DBL=18.00", "R=2500;2500;2500"};
    EXPECT_EQ(edger.Ask(job), answer);
    EXPECT_EQ(JobFile("55"), job);
}

TEST(DcsDeviceLink, UploadNeverOverwritesAProtectedJob)
{
    Discovery tracer;
    WriteJob("56_p", {"JOB=56", "FRAM=kept"});
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    EXPECT_EQ(edger.Ask({"REQ=TRC", "JOB=56"}), (Records{"ANS=TRC", "JOB=56", "STATUS=0"}));
    EXPECT_EQ(edger.Ask({"JOB=56", "FRAM=changed"}), (Records{"ANS=TRC", "JOB=56", "STATUS=1;\"JOB PROTECTED\""}));
    // The protected file's own name is no job number at all.
    EXPECT_TRUE(edger.Link().SendAndExpectAck({"REQ=TRC", "JOB=56_p"}));
    EXPECT_EQ(edger.Link().ReadFrame(700), "");
    EXPECT_EQ(JobFile("56_p"), (Records{"JOB=56", "FRAM=kept"}));
    EXPECT_FALSE(fs::exists("savedJobs/56.job"));
}

TEST(DcsDeviceLink, UploadThatCannotBeWrittenIsNotAnsweredWithSuccess)
{
    Discovery tracer;
    // The job's file name is taken by a folder that is not empty.
    fs::create_directories("savedJobs/57.job/inside");
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    EXPECT_EQ(edger.Ask({"REQ=TRC", "JOB=57"}), (Records{"ANS=TRC", "JOB=57", "STATUS=0"}));
    EXPECT_EQ(edger.Ask({"JOB=57", "DBL=18"}), (Records{"ANS=TRC", "JOB=57", "STATUS=1;\"JOB NOT SAVED\""}));
}

TEST(DcsDeviceLink, UploadsThatCouldLeaveTheJobFolderAreIgnored)
{
    Discovery tracer;
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    // The link follows the one rule of job file names that STORE and RECALL follow:
    // beside names that leave the folder, those the store would refuse are refused too.
    for (const char* job : {"../escape", "a\\b", ".", "..", ".hidden", "x*y", "\"q\"", "x|y", "12_P"}) {
        EXPECT_TRUE(edger.Link().SendAndExpectAck({"REQ=TRC", std::string("JOB=") + job})) << job;
        EXPECT_EQ(edger.Link().ReadFrame(700), "") << job;
    }
    EXPECT_FALSE(fs::exists("escape.job"));
    EXPECT_FALSE(fs::exists("savedJobs/.hidden.job"));
}

TEST(DcsDeviceLink, PacketsThatAreNoRequestAreOnlyAcknowledged)
{
    Discovery tracer;
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    NDcsConnectionToDevice* link = tracer.Links().FindLink("127.0.0.1", edger.Listener().PortText());
    ASSERT_NE(link, nullptr);
    testing::internal::CaptureStdout();
    for (const Records& packet : {Records{"REQ=TRC"}, Records{"JOB=5", "DBL=18"}}) {
        EXPECT_TRUE(edger.Link().SendAndExpectAck(packet));
        EXPECT_EQ(edger.Link().ReadFrame(700), "");
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Not a valid job upload packet"), std::string::npos);
    EXPECT_EQ(link->CountHandledPackets(), 2u);
}

TEST(DcsDeviceLink, SilenceOnlyEndsAPass)
{
    Discovery tracer;
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    DcsLinkTest::SleepMs(5600);
    EXPECT_EQ(edger.Link().Drain(0), "");
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
}

TEST(DcsDeviceLink, AnnouncementOfAnotherAddressIsNotFollowed)
{
    Discovery tracer;
    Edger edger;
    edger.Announcer().SendTo(tracer.Port(), edger.Announcement("10.0.0.99"));
    ASSERT_TRUE(WaitFor([&] { return tracer.Server().CountRefused() == 1; }));
    EXPECT_FALSE(edger.Listener().Accept(500).IsOpen());
    EXPECT_EQ(tracer.Links().CountLinks(), 0u);
}

TEST(DcsDeviceLink, RepeatedAnnouncementsKeepOneLink)
{
    Discovery tracer;
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    for (int i = 0; i < 5; ++i) {
        edger.Announcer().SendTo(tracer.Port(), edger.Announcement());
    }
    DcsLinkTest::SleepMs(1000);
    EXPECT_EQ(tracer.Links().CountLinks(), 1u);
    EXPECT_FALSE(edger.Listener().Accept(200).IsOpen());
    // The link in place still serves.
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
}

TEST(DcsDeviceLink, LinksAreLimitedAndLiveOnesAreNeverEvicted)
{
    Discovery tracer;
    std::vector<std::unique_ptr<Edger>> edgers;
    ASSERT_NO_FATAL_FAILURE(TakeEveryLink(tracer, edgers));
    EXPECT_EQ(tracer.Links().CountLinks(), NDcsDiscoveryLinks::MAX_LINKS);

    Edger late;
    EXPECT_FALSE(late.Join(tracer.Port(), 1500));
    EXPECT_EQ(tracer.Links().CountLinks(), NDcsDiscoveryLinks::MAX_LINKS);
    for (auto& edger : edgers) {
        EXPECT_EQ(edger->Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
    }

    // A device that has gone makes room.
    edgers.front()->Link().Close();
    EXPECT_TRUE(tracer.Join(late));
    EXPECT_EQ(tracer.Links().CountLinks(), NDcsDiscoveryLinks::MAX_LINKS);
    EXPECT_EQ(late.Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
}

TEST(DcsDeviceLink, WhenEveryLinkIsTakenAnIdleDeviceMakesRoom)
{
    DcsLinkTest::HandClock clock;
    Discovery tracer;
    std::vector<std::unique_ptr<Edger>> edgers;
    ASSERT_NO_FATAL_FAILURE(TakeEveryLink(tracer, edgers));
    // All but the first are at work now and then; the first only holds its link.
    clock.AdvanceMs(NDcsPeerWatch::IDLE_LIMIT_MS - 10000);
    for (size_t i = 1; i < edgers.size(); ++i) {
        EXPECT_EQ(edgers[i]->Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND) << i;
    }
    Edger late;
    EXPECT_FALSE(late.Join(tracer.Port(), 1500)) << "a link was taken from a device within the limit";

    clock.AdvanceMs(10001);
    ASSERT_TRUE(tracer.Join(late)) << "the idle device kept the place";
    EXPECT_TRUE(edgers.front()->Link().WaitClosed(3000));
    EXPECT_EQ(tracer.Links().CountLinks(), NDcsDiscoveryLinks::MAX_LINKS);
    EXPECT_EQ(late.Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
    for (size_t i = 1; i < edgers.size(); ++i) {
        EXPECT_EQ(edgers[i]->Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND) << i;
    }
}

TEST(DcsDeviceLink, ADeviceRefusedWhileEveryLinkServesIsCalledWhenOneFrees)
{
    DcsLinkTest::HandClock clock;
    Discovery tracer;
    std::vector<std::unique_ptr<Edger>> edgers;
    ASSERT_NO_FATAL_FAILURE(TakeEveryLink(tracer, edgers));
    // It announces once, as a device does that was set up while the host was busy.
    Edger late;
    late.Announcer().SendTo(tracer.Port(), late.Announcement());
    EXPECT_FALSE(late.Listener().Accept(500).IsOpen()) << "a link was taken from a device at work";

    NDcsConnectionToDevice* gone = tracer.Links().FindLink("127.0.0.1", edgers.front()->Listener().PortText());
    ASSERT_NE(gone, nullptr);
    edgers.front()->Link().Close();
    ASSERT_TRUE(WaitFor([&] { return !gone->GetTcpTransport()->IsClientConnected(); }));
    clock.AdvanceMs(NDcsDiscoveryLinks::ROOM_CHECK_MS);
    late.Link() = late.Listener().Accept(5000);
    ASSERT_TRUE(late.Link().IsOpen()) << "the refused device was never tried again";
    EXPECT_EQ(late.Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
    EXPECT_EQ(tracer.Links().CountLinks(), NDcsDiscoveryLinks::MAX_LINKS);
    EXPECT_EQ(tracer.Links().CountWaitingDevices(), 0u);
}

TEST(DcsDeviceLink, SquattersThatSendNoCheckedFrameHoldNoLinkPastTheLimit)
{
    DcsLinkTest::HandClock clock;
    Discovery tracer;
    // Each holds a link and sends FS, one byte and GS every 25 s: no frame.
    std::vector<std::unique_ptr<Edger>> squatters;
    ASSERT_NO_FATAL_FAILURE(TakeEveryLink(tracer, squatters));
    const auto squat = [&] {
        for (size_t i = 0; i < squatters.size(); ++i) {
            // One whose link went to a device squats no more.
            if (tracer.Links().FindLink("127.0.0.1", squatters[i]->Listener().PortText()) == nullptr) {
                continue;
            }
            Channel& link = squatters[i]->Link();
            if (link.Write("\x1c" "x" "\x1d")) {
                // Answered before the clock moves on, so the answer's time is the squat's.
                EXPECT_GE(link.ReadByte(5000), 0) << i;
            }
        }
    };
    clock.AdvanceMs(25000);
    squat();
    clock.AdvanceMs(NDcsPeerWatch::IDLE_LIMIT_MS - 25000 + 1);
    Edger first;
    ASSERT_TRUE(tracer.Join(first)) << "squatters kept the device out past the limit";

    clock.AdvanceMs(25000 - (NDcsPeerWatch::IDLE_LIMIT_MS - 25000 + 1));
    squat();
    clock.AdvanceMs(10000);
    Edger second;
    ASSERT_TRUE(tracer.Join(second)) << "squatters kept the device out past the limit";
    EXPECT_EQ(tracer.Links().CountLinks(), NDcsDiscoveryLinks::MAX_LINKS);
    for (Edger* device : {&first, &second}) {
        EXPECT_EQ(device->Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
    }
}

// A datagram socket bound to a loopback address of its own, as another host on the network.
class Host {
public:
    explicit Host(const std::string& address) : mAddress(address), mFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_aton(address.c_str(), &local.sin_addr);
        if (::bind(mFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(mFd);
            mFd = -1;
        }
    }
    ~Host()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool IsOpen() const { return mFd >= 0; }
    // An announcement of a device on this host that listens nowhere.
    bool Announce(int discoveryPort, int devicePort) const
    {
        const std::string frame =
            Frame({"REQ=CON", "IP=" + mAddress, "PORT=" + std::to_string(devicePort), "DEV=EDG"});
        const sockaddr_in target = DcsLinkTest::Loopback(discoveryPort);
        return ::sendto(mFd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                        sizeof target) == static_cast<ssize_t>(frame.size());
    }

private:
    std::string mAddress;
    int mFd = -1;
};

// A TCP port that no other socket can listen on while this one holds it unlistened:
// a call to it is refused at once.
class DeadPort {
public:
    DeadPort() : mFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(mFd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0) {
            mPort = DcsLinkTest::BoundPort(mFd);
        }
    }
    ~DeadPort() { ::close(mFd); }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;

    int Port() const { return mPort; }

private:
    int mFd = -1;
    int mPort = 0;
};

// A TCP port on every local address whose one place in the listen queue is taken and
// never accepted: the kernel drops every further handshake, so a call to it gets no
// answer at all, as a call to a host that is not there, until the caller gives up.
class SilentPort {
public:
    SilentPort()
        : mListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
          mFiller(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(mListener, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
            ::listen(mListener, 0) != 0) {
            return;
        }
        const int port = DcsLinkTest::BoundPort(mListener);
        const sockaddr_in self = DcsLinkTest::Loopback(port);
        if (::connect(mFiller, reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0) {
            mPort = port;
        }
    }
    ~SilentPort()
    {
        ::close(mFiller);
        ::close(mListener);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int Port() const { return mPort; }

private:
    int mListener;
    int mFiller;
    int mPort = 0;
};

// As many hosts of their own on loopback, from 127.0.1.1 on; none when one could not be made.
std::vector<std::unique_ptr<Host>> Hosts(size_t count)
{
    std::vector<std::unique_ptr<Host>> hosts;
    for (size_t i = 0; i < count; ++i) {
        hosts.push_back(std::make_unique<Host>("127.0.1." + std::to_string(i + 1)));
        if (!hosts.back()->IsOpen()) {
            return {};
        }
    }
    return hosts;
}

// As many ports of the kind (DeadPort, SilentPort); none when one could not be made.
template <class Port>
std::vector<std::unique_ptr<Port>> Ports(size_t count)
{
    std::vector<std::unique_ptr<Port>> ports;
    for (size_t i = 0; i < count; ++i) {
        ports.push_back(std::make_unique<Port>());
        if (ports.back()->Port() <= 0) {
            return {};
        }
    }
    return ports;
}

TEST(DcsDeviceLink, AFloodOfAnnouncementsLosesNoRealDevice)
{
    // The idle limit stays out of it: only the flood decides.
    DcsLinkTest::HandClock clock;
    Discovery tracer;
    constexpr size_t FLOOD = 1000;
    constexpr size_t HOSTS = 50;
    const auto hosts = Hosts(HOSTS);
    ASSERT_EQ(hosts.size(), HOSTS);
    const auto ports = Ports<DeadPort>(FLOOD / HOSTS);
    ASSERT_EQ(ports.size(), FLOOD / HOSTS);
    std::vector<std::unique_ptr<Edger>> devices;
    for (size_t i = 0; i < NDcsDiscoveryLinks::MAX_LINKS; ++i) {
        devices.push_back(std::make_unique<Edger>());
    }
    // A thousand announcements of devices nobody can reach within a second, each host
    // naming another each time; every hundred, a real device announces once among them.
    const auto start = DcsLinkTest::Clock::now();
    for (size_t i = 0; i < FLOOD; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
        hosts[i % HOSTS]->Announce(tracer.Port(), ports[i / HOSTS]->Port());
        if (i % (FLOOD / devices.size()) == FLOOD / devices.size() / 2) {
            Edger& device = *devices[i / (FLOOD / devices.size())];
            ASSERT_TRUE(device.Announcer().SendTo(tracer.Port(), device.Announcement()));
        }
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        const int64_t left = std::max<int64_t>(0, 30000 - DcsLinkTest::MsSince(start));
        devices[i]->Link() = devices[i]->Listener().Accept(static_cast<int>(left));
        EXPECT_TRUE(devices[i]->Link().IsOpen()) << "device " << i + 1 << " was not called within 30 s";
        EXPECT_TRUE(tracer.Lists(*devices[i])) << "device " << i + 1;
    }
    EXPECT_EQ(tracer.Links().CountLinks(), devices.size());
    EXPECT_EQ(devices.back()->Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
}

// Room for as many descriptors as the test holds at once, and the limit of before
// once it is done.
class DescriptorRoom {
public:
    explicit DescriptorRoom(rlim_t wanted)
    {
        ::getrlimit(RLIMIT_NOFILE, &mBefore);
        rlimit raised = mBefore;
        raised.rlim_cur = std::max(mBefore.rlim_cur, std::min(wanted, mBefore.rlim_max));
        mHeld = ::setrlimit(RLIMIT_NOFILE, &raised) == 0 && raised.rlim_cur >= wanted;
    }
    ~DescriptorRoom() { ::setrlimit(RLIMIT_NOFILE, &mBefore); }
    DescriptorRoom(const DescriptorRoom&) = delete;
    DescriptorRoom& operator=(const DescriptorRoom&) = delete;

    bool Held() const { return mHeld; }

private:
    rlimit mBefore{};
    bool mHeld = false;
};

TEST(DcsDeviceLink, DevicesThatAnswerAreCalledAtOnceBehindAThousandThatNeverDo)
{
    constexpr size_t FLOOD = 1000;
    constexpr size_t HOSTS = 50;
    const DescriptorRoom room(4 * FLOOD);
    ASSERT_TRUE(room.Held()) << "the test holds more than a thousand sockets at once";
    // The calls that get no answer end only when the test moves the clock.
    DcsLinkTest::HandClock clock;
    Discovery tracer;
    const auto hosts = Hosts(HOSTS);
    ASSERT_EQ(hosts.size(), HOSTS);
    const auto ports = Ports<SilentPort>(FLOOD / HOSTS);
    ASSERT_EQ(ports.size(), FLOOD / HOSTS);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A thousand announcements within a second of devices that never answer, then
        // the real ones.
        const auto start = DcsLinkTest::Clock::now();
        for (size_t i = 0; i < FLOOD; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
            ASSERT_TRUE(hosts[i % HOSTS]->Announce(tracer.Port(), ports[i / HOSTS]->Port())) << i;
        }
        std::vector<std::unique_ptr<Edger>> devices;
        for (size_t i = 0; i < NDcsDiscoveryLinks::MAX_LINKS; ++i) {
            devices.push_back(std::make_unique<Edger>());
            ASSERT_TRUE(devices.back()->Announcer().SendTo(tracer.Port(), devices.back()->Announcement()));
        }
        const int64_t limitMs = ZandorTest::Scaled(std::chrono::seconds(30)).count();
        for (size_t i = 0; i < devices.size(); ++i) {
            const int64_t left = std::max<int64_t>(0, limitMs - DcsLinkTest::MsSince(start));
            devices[i]->Link() = devices[i]->Listener().Accept(static_cast<int>(left));
            ASSERT_TRUE(devices[i]->Link().IsOpen()) << "device " << i + 1 << " was not called within 30 s";
        }
        for (size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(devices[i]->Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND) << "device " << i + 1;
        }
        // Every call that got no answer ends at its time-out; the devices go, and
        // leave their links to the next round's.
        EXPECT_GT(tracer.Links().CountCallsInFlight(), 0u) << "the devices were called once the others gave up";
        clock.AdvanceMs(NUtils::NTcpClient::DEFAULT_CONNECT_TIMEOUT_MS);
        EXPECT_TRUE(WaitFor([&] { return tracer.Links().CountCallsInFlight() == 0; }));
        for (const auto& device : devices) {
            NDcsConnectionToDevice* link = tracer.Links().FindLink("127.0.0.1", device->Listener().PortText());
            ASSERT_NE(link, nullptr);
            device->Link().Close();
            EXPECT_TRUE(WaitFor([&] { return !link->GetTcpTransport()->IsClientConnected(); }));
        }
    }
}

TEST(DcsDeviceLink, CallsInFlightAreBoundedAndEachEndsAtItsOwnTimeOut)
{
    DcsLinkTest::HandClock clock;
    constexpr size_t BOUND = 4;
    Discovery tracer(BOUND);
    const SilentPort silent;
    ASSERT_GT(silent.Port(), 0);
    const auto hosts = Hosts(BOUND + 2);
    ASSERT_EQ(hosts.size(), BOUND + 2);
    for (const auto& host : hosts) {
        ASSERT_TRUE(host->Announce(tracer.Port(), silent.Port()));
    }
    ASSERT_TRUE(WaitFor([&] { return tracer.Links().CountCallsInFlight() == BOUND; }));
    Edger edger;
    ASSERT_TRUE(edger.Announcer().SendTo(tracer.Port(), edger.Announcement()));
    EXPECT_FALSE(edger.Listener().Accept(500).IsOpen()) << "more calls than the bound went out";
    EXPECT_EQ(tracer.Links().CountCallsInFlight(), BOUND);

    // The first calls end at their time-out, and what waited behind them goes out then.
    clock.AdvanceMs(NDcsDiscoveryLinks::CALL_TIMEOUT_MS - 1);
    EXPECT_FALSE(edger.Listener().Accept(300).IsOpen()) << "a call ended before its time-out";
    EXPECT_EQ(tracer.Links().CountCallsInFlight(), BOUND);
    clock.AdvanceMs(1);
    edger.Link() = edger.Listener().Accept(5000);
    ASSERT_TRUE(edger.Link().IsOpen());
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
    EXPECT_TRUE(WaitFor([&] { return tracer.Links().CountCallsInFlight() == 2; }));

    // The last two went out a time-out later than the first, and end a time-out later.
    clock.AdvanceMs(NDcsDiscoveryLinks::CALL_TIMEOUT_MS - 1);
    EXPECT_FALSE(WaitFor([&] { return tracer.Links().CountCallsInFlight() < 2; }, 300));
    clock.AdvanceMs(1);
    EXPECT_TRUE(WaitFor([&] { return tracer.Links().CountCallsInFlight() == 0; }));
}

TEST(DcsDeviceLink, CallsInFlightLeaveHalfTheDescriptorsToTheRest)
{
    struct Case {
        size_t wanted;
        uint64_t limit;
        size_t bound;
    };
    for (const Case& limit : {Case{1024, 20000, 1024}, Case{1024, 1024, 512}, Case{1024, UINT64_MAX, 1024},
                              Case{4, 1024, 4}, Case{1024, 1, 1}}) {
        EXPECT_EQ(NDcsDiscoveryLinks::BoundCalls(limit.wanted, limit.limit), limit.bound)
            << limit.wanted << " wanted, " << limit.limit << " descriptors";
    }
}

TEST(DcsDeviceLink, DeviceThatCameBackIsCalledAgain)
{
    Discovery tracer;
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    edger.Link().Close();
    ASSERT_TRUE(tracer.Join(edger));
    EXPECT_EQ(tracer.Links().CountLinks(), 1u);
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=1"}), NOT_FOUND);
}

TEST(DcsDeviceLink, OverASerialLine)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    network.Runner().SetOutput({"sh", "-c", "ls /dev/ttyUSB*"}, "/dev/ttyUSB0\n");
    WriteJob("300", {"JOB=300", "FMFR=Acme"});
    DcsLinkTest::Pty pty;
    NDcsOptions options(DCS_OPTIONS_USB_SERIAL);
    options.mSimulationSerialPort.SetValue(pty.SlavePath());
    options.mBaudRate.GoToID(4);
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, options, true);
    NDcsConnectionToDevice link(environment, &options);
    ASSERT_NE(link.GetSerialTransport(), nullptr);
    Channel& edger = pty.Master();
    ASSERT_TRUE(edger.SendAndExpectAck({"REQ=EDG", "JOB=300"}));
    EXPECT_EQ(edger.ReadAndAck(), (Records{"ANS=EDG", "STATUS=0", "JOB=300", "FMFR=Acme"}));
    ASSERT_TRUE(edger.SendAndExpectAck({"REQ=TRC", "JOB=301"}));
    EXPECT_EQ(edger.ReadAndAck(), (Records{"ANS=TRC", "JOB=301", "STATUS=0"}));
    ASSERT_TRUE(edger.SendAndExpectAck({"JOB=301", "DBL=17"}));
    EXPECT_EQ(edger.ReadAndAck(), (Records{"ANS=TRC", "JOB=301", "STATUS=0"}));
    EXPECT_EQ(JobFile("301"), (Records{"JOB=301", "DBL=17"}));
}

TEST(DcsDeviceLink, RequestsForNamesNoStoredJobMayHaveFindNothing)
{
    Discovery tracer;
    WriteJob(".hidden", {"JOB=.hidden"});
    WriteJob("A-7_x", {"JOB=A-7_x"});
    Edger edger;
    ASSERT_TRUE(tracer.Join(edger));
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=.hidden"}), NOT_FOUND);
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=\"A-7_x\""}), (Records{"ANS=EDG", "STATUS=0", "JOB=A-7_x"}));
}

} // namespace
