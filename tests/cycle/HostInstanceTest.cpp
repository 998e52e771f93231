/*
 * Checks the tracer in the host's role, where it calls back devices that announce themselves,
 * serves them stored jobs and builds or drops a serial link. A test raises a request, the
 * instance's own thread acts on it in one of its passes, and the test waits for the pending flag
 * and the pass count to change. The scripted edger plays the device: it sends a datagram naming
 * its address and port, accepts the TCP call that follows and asks for a job over that link. The
 * instance needs a message, a status and a machine before it acts on a request.
 */
#include "cycle/NTracerCycleHostInstance.h"
#include "dcs/NDcsEnvironment.h"
#include "tests/cycle/JobCycleTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using JobCycleTest::Records;
using Request = NTracerCycleHostInstance;

namespace {

// A scripted edger: the TCP listener the tracer is to call and the datagram socket it
// announces itself from.
class Edger {
public:
    // The address can be replaced to announce one that is not the sender's. The port is that of
    // this edger's own listener, so the call back reaches the edger that announced itself.
    std::string Announcement(const std::string& ip = "127.0.0.1") const
    {
        return DcsLinkTest::Frame({"REQ=CON", "IP=" + ip, "PORT=" + mListener.PortText(), "DEV=EDG"});
    }
    // Announces itself until the tracer calls, at most for the time.
    bool Join(int discoveryPort, int timeoutMs = 5000)
    {
        // The host's passes and its call back take longer on a loaded or emulated machine.
        const auto limit = ZandorTest::Scaled(std::chrono::milliseconds(timeoutMs)).count();
        const auto start = DcsLinkTest::Clock::now();
        while (DcsLinkTest::MsSince(start) < limit) {
            // Announced again on each round, since a datagram can get lost. With the default of
            // 5000 ms and 300 ms for each wait, that makes up to about 17 rounds before scaling.
            mAnnouncer.SendTo(discoveryPort, Announcement());
            mLink = mListener.Accept(300);
            if (mLink.IsOpen()) {
                return true;
            }
        }
        return false;
    }
    Records Ask(const Records& request)
    {
        // A request that is not acknowledged gives empty records, which a comparison with the
        // expected answer then reports.
        return mLink.SendAndExpectAck(request) ? mLink.ReadAndAck() : Records{};
    }

    DcsLinkTest::Listener mListener;
    DcsLinkTest::Datagrams mAnnouncer;
    DcsLinkTest::Channel mLink;
};

class HostInstance : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the Ethernet block is set up as an enabled host here; a test of the serial link
        // sets its own block.
        NDcsOptions& ethernet = machine.mPorts.mEthernet;
        ethernet.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
        ethernet.mConnection.GoToID(NDcsOptions::CONNECTION_AUTO);
        ethernet.mPortEnabled.SetValue(true);
    }
    void Give()
    {
        hosts.SetMessage(&message);
        hosts.SetStatus(rig.mStatus);
        hosts.SetMachine(&machine);
    }
    // Raises the flag and waits until a pass has acted on it.
    bool Serve(NTracerCycleHostInstance::REQUEST request)
    {
        hosts.Request(request);
        // The count is read after the flag is raised, so a higher count together with a lowered
        // flag means that the instance has gone on since the request. A request that is not taken
        // up makes the wait run out and gives false.
        const size_t passes = hosts.CountPasses();
        return CycleTest::WaitUntil([&] { return !hosts.IsPending(request) && hosts.CountPasses() > passes; });
    }
    // A device may take the host's call a moment before the host has listed its link.
    bool ListsDiscoveryLinks(size_t count)
    {
        return CycleTest::WaitUntil([&] { return hosts.CountDiscoveryLinks() == count; });
    }

    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    JobCycleTest::PortMachine machine;
    CycleTest::CycleRig rig;
    NCycleMessage message;
    // Last: its thread ends before anything it was given.
    NTracerCycleHostInstance hosts{"0", 20};
};

TEST_F(HostInstance, RequestsWaitUntilTheCycleIsGiven)
{
    // The instance is running but has been given nothing, so the request has to stay pending
    // rather than be lost or fail. Give then lets the same request through without a second one.
    hosts.Resume();
    hosts.Request(Request::START_DISCOVERY);
    DcsLinkTest::SleepMs(200);
    EXPECT_TRUE(hosts.IsPending(Request::START_DISCOVERY));
    EXPECT_FALSE(hosts.HasDiscoveryServer());
    Give();
    ASSERT_TRUE(CycleTest::WaitUntil([&] { return hosts.HasDiscoveryServer(); }));
    EXPECT_FALSE(hosts.IsPending(Request::START_DISCOVERY));
}

TEST_F(HostInstance, AnAnnouncedDeviceGetsALinkServedFromTheJobFolder)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // device asks for it.
    std::ofstream("savedJobs/40.job") << "JOB=40\nFMFR=Acme\n";
    Give();
    hosts.Resume();
    ASSERT_TRUE(Serve(Request::START_DISCOVERY));
    // The instance was built with port "0", which lets the system pick a free port, so the real
    // number has to be asked for.
    const int port = hosts.GetDiscoveryPort();
    ASSERT_GT(port, 0);

    Edger stranger;
    // The datagram comes from this machine but names another address; the listener is then watched
    // for 700 ms to see that no call arrives.
    stranger.mAnnouncer.SendTo(port, stranger.Announcement("10.0.0.99"));
    EXPECT_FALSE(stranger.mListener.Accept(700).IsOpen()) << "only the sender's own address is called";
    EXPECT_EQ(hosts.CountDiscoveryLinks(), 0u);

    Edger edger;
    ASSERT_TRUE(edger.Join(port));
    EXPECT_TRUE(ListsDiscoveryLinks(1)) << hosts.CountDiscoveryLinks();
    // The answer is its own head and status followed by the lines of the job file in their order.
    EXPECT_EQ(edger.Ask({"REQ=EDG", "JOB=40"}), (Records{"ANS=EDG", "STATUS=0", "JOB=40", "FMFR=Acme"}));

    // A new server drops the links of the old one first.
    ASSERT_TRUE(Serve(Request::START_DISCOVERY));
    EXPECT_EQ(hosts.CountDiscoveryLinks(), 0u);
    EXPECT_TRUE(edger.mLink.WaitClosed(3000));
    // The port is asked for again, because the new server may have been given another one.
    ASSERT_TRUE(edger.Join(hosts.GetDiscoveryPort()));

    ASSERT_TRUE(Serve(Request::REFUSE_ETHERNET));
    EXPECT_FALSE(hosts.HasDiscoveryServer());
    EXPECT_EQ(hosts.CountDiscoveryLinks(), 0u);
    EXPECT_TRUE(edger.mLink.WaitClosed(3000));
}

TEST_F(HostInstance, DiscoveryLinksAreLimited)
{
    Give();
    hosts.Resume();
    ASSERT_TRUE(Serve(Request::START_DISCOVERY));
    const int port = hosts.GetDiscoveryPort();
    // The edgers are kept to the end of the test: one that went out of scope would close its link
    // and free a place for the late one.
    std::vector<std::unique_ptr<Edger>> edgers;
    for (size_t i = 0; i < NDcsDiscoveryLinks::MAX_LINKS; ++i) {
        edgers.push_back(std::make_unique<Edger>());
        ASSERT_TRUE(edgers.back()->Join(port)) << i;
    }
    Edger late;
    // This wait is expected to run out in full, so it is shorter than the usual 5000 ms.
    EXPECT_FALSE(late.Join(port, 1500));
    EXPECT_TRUE(ListsDiscoveryLinks(NDcsDiscoveryLinks::MAX_LINKS)) << hosts.CountDiscoveryLinks();
}

TEST_F(HostInstance, EveryDeviceOfABurstOfAnnouncementsIsCalled)
{
    // A block set to Remote: a link that listened would want its port for every device.
    NDcsOptions& ethernet = machine.mPorts.mEthernet;
    ethernet.mConnection.GoToID(NDcsOptions::CONNECTION_REMOTE);
    ethernet.mIpAddress.SetValue("127.0.0.1");
    ethernet.mPort.SetValue(DcsLinkTest::FreePort());
    std::ofstream("savedJobs/40.job") << "JOB=40\nFMFR=Acme\n";
    Give();
    hosts.Resume();
    const int64_t acceptMs = ZandorTest::Scaled(std::chrono::milliseconds(5000)).count();
    // The real edger announces second, fourth or seventh among ten devices.
    for (const size_t edger : {1u, 3u, 6u}) {
        SCOPED_TRACE("the edger announces as number " + std::to_string(edger + 1));
        // A new server drops the links of the round before, so each round begins with all its
        // places free.
        ASSERT_TRUE(Serve(Request::START_DISCOVERY));
        const int port = hosts.GetDiscoveryPort();
        std::vector<std::unique_ptr<Edger>> devices;
        // The listeners of all devices exist before the first announcement, so a call can arrive
        // while the test is still accepting an earlier one.
        for (size_t i = 0; i < NDcsDiscoveryLinks::MAX_LINKS; ++i) {
            devices.push_back(std::make_unique<Edger>());
        }
        // Each announces once, all within a second.
        for (auto& device : devices) {
            ASSERT_TRUE(device->mAnnouncer.SendTo(port, device->Announcement()));
        }
        for (size_t i = 0; i < devices.size(); ++i) {
            devices[i]->mLink = devices[i]->mListener.Accept(static_cast<int>(acceptMs));
            EXPECT_TRUE(devices[i]->mLink.IsOpen()) << "device " << i + 1 << " was never called";
        }
        EXPECT_TRUE(ListsDiscoveryLinks(NDcsDiscoveryLinks::MAX_LINKS)) << hosts.CountDiscoveryLinks();
        // Asked with all places taken, so the device must be served whatever its position in the
        // burst.
        EXPECT_EQ(devices[edger]->Ask({"REQ=EDG", "JOB=40"}), (Records{"ANS=EDG", "STATUS=0", "JOB=40", "FMFR=Acme"}));
    }
    EXPECT_EQ(hosts.CountFailures(), 0u) << hosts.GetLastFailure();
}

TEST_F(HostInstance, SerialLinksAreBuiltReplacedAndDropped)
{
    DcsLinkTest::Pty pty;
    NDcsOptions& serial = machine.mPorts.mSerial;
    serial.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
    serial.mSimulationSerialPort.SetValue(pty.SlavePath());
    std::ofstream("savedJobs/41.job") << "JOB=41\n";
    // In simulation the link opens the block's simulation port, here the slave side of the
    // pseudo-terminal, while the test speaks as the device on the master side.
    machine.mSimulation = true;
    Give();
    hosts.Resume();
    ASSERT_TRUE(Serve(Request::BUILD_SERIAL_LINK));
    ASSERT_TRUE(hosts.HasSerialLink()) << hosts.GetLastFailure();
    ASSERT_TRUE(Serve(Request::BUILD_SERIAL_LINK)) << "the link in place gives way";
    ASSERT_TRUE(hosts.HasSerialLink()) << hosts.GetLastFailure();
    DcsLinkTest::Channel& device = pty.Master();
    // Sent after the second build, so it is the replacing link that must read the job file and
    // answer.
    ASSERT_TRUE(device.SendAndExpectAck({"REQ=EDG", "JOB=41"}));
    EXPECT_EQ(device.ReadAndAck(), (Records{"ANS=EDG", "STATUS=0", "JOB=41"}));
    ASSERT_TRUE(Serve(Request::DROP_SERIAL_LINK));
    EXPECT_FALSE(hosts.HasSerialLink());
    EXPECT_EQ(hosts.CountFailures(), 0u);
}

TEST_F(HostInstance, AFailedRequestIsReportedAndNotRepeated)
{
    // A discovery port that no socket can take.
    NTracerCycleHostInstance broken("70000", 20);
    // This instance is not the fixture's, so it is given its message, status and machine by hand.
    broken.SetMessage(&message);
    broken.SetStatus(rig.mStatus);
    broken.SetMachine(&machine);
    broken.Resume();
    broken.Request(Request::START_DISCOVERY);
    ASSERT_TRUE(CycleTest::WaitUntil([&] { return broken.CountFailures() > 0; }));
    EXPECT_FALSE(broken.IsPending(Request::START_DISCOVERY));
    EXPECT_FALSE(broken.HasDiscoveryServer());
    // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
    EXPECT_EQ(broken.GetLastFailure().rfind("discovery server: ", 0), 0u) << broken.GetLastFailure();
    const size_t passes = broken.CountPasses();
    // Waits for at least four further passes, enough for a request that was still alive to fail
    // again and raise the count to 2.
    ASSERT_TRUE(CycleTest::WaitUntil([&] { return broken.CountPasses() > passes + 3; }));
    EXPECT_EQ(broken.CountFailures(), 1u) << "not repeated";
}

TEST_F(HostInstance, HostRoleIdentityOfEachBlock)
{
    NCommPreferences& ports = machine.mPorts;
    // Both blocks get the same settings, so the addresses checked below differ only by the block
    // and by the simulation flag.
    for (NDcsOptions* options : {&ports.mSerial, &ports.mUsbSerial}) {
        options->mTrcfmt.GoToID(2);
        options->mTrcNumPts.GoToID(3);
        options->mTrcAngle.GoToID(4);
        options->mSimulationSerialPort.SetValue("/dev/pts/sim");
    }
    machine.mSimulation = false;
    NDcsEnvironment serial;
    // The role comes out as host although this test sets none on the serial block.
    NTracerCycleHostInstance::ConfigureEnvironment(&serial, &machine, &ports.mSerial);
    EXPECT_EQ(serial.mRoleType, NDcsOptions::ROLE_HOST);
    EXPECT_EQ(serial.mDev, "TRC");
    EXPECT_EQ(serial.mVen, "QTV");
    EXPECT_EQ(serial.mModel, "ZDR");
    EXPECT_EQ(serial.mModelName, "Zandor");
    EXPECT_EQ(serial.mJobFolder, "savedJobs");
    EXPECT_EQ(serial.mJobExtension, "job");
    EXPECT_EQ(serial.mAddress, "/dev/ttyAMA3");
    // The chosen settings offer two point counts with three angles each, 2 x 3 = 6 formats, with
    // the angle changing fastest. The order is part of what is checked.
    const std::vector<std::pair<int, char>> order = {{400, 'E'}, {400, 'U'}, {400, 'C'},
                                                     {800, 'E'}, {800, 'U'}, {800, 'C'}};
    ASSERT_EQ(serial.mTraceFormats.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(serial.mTraceFormats[i].mFormat, 2) << i;
        EXPECT_EQ(serial.mTraceFormats[i].mPoints, order[i].first) << i;
        EXPECT_EQ(serial.mTraceFormats[i].mAngle, order[i].second) << i;
        EXPECT_EQ(serial.mTraceFormats[i].mEye, 'B') << i;
    }
    NDcsEnvironment usb;
    NTracerCycleHostInstance::ConfigureEnvironment(&usb, &machine, &ports.mUsbSerial);
    EXPECT_EQ(usb.mAddress, "/dev/ttyUSB0");
    // The same USB block now gives the simulation port in place of /dev/ttyUSB0.
    machine.mSimulation = true;
    NDcsEnvironment simulated;
    NTracerCycleHostInstance::ConfigureEnvironment(&simulated, &machine, &ports.mUsbSerial);
    EXPECT_EQ(simulated.mAddress, "/dev/pts/sim");
}

} // namespace
