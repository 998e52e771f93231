/*
 * Runs the tracer's two link roles side by side for up to a minute and then checks for lost
 * uploads and leaked threads or descriptors. Ten device threads announce themselves by UDP, are
 * called back, fetch a job and upload a trace, while the main thread uploads jobs to a scripted
 * laboratory host on another thread. The threads share a running flag, round counters and a
 * Failures list; the first failure ends the upload loop. The counts taken before the links exist
 * are compared with those taken after everything in the inner block is gone.
 */
#include "dcs/NDcsConnectionToHost.h"
#include "dcs/NDcsDiscoveryLinks.h"
#include "dcs/NDcsElement.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsUdpServer.h"
#include "utils/NLog.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/dcs/DcsTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using DcsLinkTest::Channel;
using DcsLinkTest::Clock;
using DcsLinkTest::Frame;
using DcsLinkTest::MsSince;
using Records = std::vector<std::string>;

// An upper limit for the upload loop, which checks it between uploads, so the last one may run
// past it.
constexpr int SOAK_MS = 60000;
constexpr int DEVICES = 10;

// Failures of any thread, kept for the main thread to report.
class Failures {
public:
    void Add(const std::string& what)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // The first 20 texts are kept, the count goes on. One fault repeated by all devices thus
        // gives a short report with the true number of failures.
        if (mList.size() < 20) {
            mList.push_back(what);
        }
        ++mCount;
    }
    size_t Count() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mCount;
    }
    std::string Text() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        std::string text;
        for (const std::string& entry : mList) {
            text += entry + "\n";
        }
        return text;
    }

private:
    mutable std::mutex mLock;
    std::vector<std::string> mList;
    size_t mCount = 0;
};

// One exchange seen from the device: request out, ACK in, answer in, ACK out. A missing ACK and a
// missing answer both give an empty list, which callers notice by comparing it with the records
// they expect.
Records Ask(Channel& link, const Records& request)
{
    if (!link.SendAndExpectAck(request, 8000)) {
        return {};
    }
    return link.ReadAndAck(8000);
}

// One edger for the whole soak: it announces itself, asks for its job, uploads a
// trace and hangs up, over and over. Every other round it listens on a new port,
// so that it is a new device to the tracer.
void RunDevice(int index, int discoveryPort, const std::atomic<bool>& running, Failures& failures,
               std::atomic<int>& rounds)
{
    DcsLinkTest::Datagrams announcer;
    auto listener = std::make_unique<DcsLinkTest::Listener>();
    const std::string job = "device" + std::to_string(index);
    for (int round = 0; running.load(); ++round) {
        if (round % 2 == 1) {
            // The new listener is bound before the old one closes, so it cannot get the same port.
            // Rounds 1 and 2 share a port, rounds 3 and 4 the next, so known and new devices take
            // turns.
            listener = std::make_unique<DcsLinkTest::Listener>();
        }
        const std::string announcement =
            Frame({"REQ=CON", "IP=127.0.0.1", "PORT=" + listener->PortText(), "DEV=EDG"});
        // Local to the round: its destructor closes the socket at the end of each pass, which is
        // how the device hangs up.
        Channel link;
        const auto start = Clock::now();
        // The announcement is repeated after each 300 ms without a call, since a datagram may be
        // lost or come too early. After 20 s this is a failure, unless the soak has ended
        // meanwhile.
        while (!link.IsOpen() && running.load() && MsSince(start) < 20000) {
            announcer.SendTo(discoveryPort, announcement);
            link = listener->Accept(300);
        }
        if (!link.IsOpen()) {
            if (running.load()) {
                failures.Add(job + ": never called back");
            }
            return;
        }
        const Records served = Ask(link, {"REQ=EDG", "JOB=" + job});
        // The FMFR value carries the device's index, so an answer meant for another device does
        // not pass.
        if (served != Records{"ANS=EDG", "STATUS=0", "JOB=" + job, "FMFR=Soak" + std::to_string(index)}) {
            failures.Add(job + " round " + std::to_string(round) + ": job request answered with " +
                         std::to_string(served.size()) + " records");
        }
        const std::string upload = job + "_trace" + std::to_string(round);
        const Records answer = {"ANS=TRC", "JOB=" + upload, "STATUS=0"};
        // The request and the data packet get the same answer, and the data is not sent when the
        // request has failed. The round in the name, as in device3_trace7, keeps a file of an
        // earlier round from passing for this one.
        if (Ask(link, {"REQ=TRC", "JOB=" + upload}) != answer ||
            Ask(link, {"JOB=" + upload, "R=2500;2501;2502"}) != answer) {
            failures.Add(upload + ": upload not answered");
        } else if (!fs::exists("savedJobs/" + upload + ".job")) {
            failures.Add(upload + ": upload not stored");
        }
        rounds.fetch_add(1);
    }
}

// The laboratory host: the initialisation, then every upload until the soak ends.
void RunLabHost(DcsLinkTest::Listener& listener, const std::atomic<bool>& running, Failures& failures,
                std::atomic<int>& received)
{
    Channel host = listener.Accept(5000);
    if (!host.IsOpen()) {
        failures.Add("lab host: the tracer never called");
        return;
    }
    // The steps run from left to right and stop at the first that fails: a packet from the tracer,
    // its status, a second packet, the answer to it. The 31 given here returns as ANS=31 in the
    // uploads below.
    if (host.ReadAndAck().empty() || !host.SendAndExpectAck({"STATUS=0"}) || host.ReadAndAck().empty() ||
        !host.SendAndExpectAck({"ANS=INI", "STATUS=0", "DEF=FIRSTREQ;31", "TRCFMT=1;400;E;B"})) {
        failures.Add("lab host: initialisation failed");
        return;
    }
    while (running.load()) {
        // The short time-out brings the loop back to the running flag. An empty result is no
        // failure, as it also occurs when no upload is under way.
        const Records request = host.ReadAndAck(2000);
        if (request.empty()) {
            continue;
        }
        const bool answered = host.SendAndExpectAck({"ANS=31", "STATUS=0"});
        const Records job = host.ReadAndAck();
        if (!answered || job.empty() || job.front() != "ANS=31" || !host.SendAndExpectAck({"STATUS=0"})) {
            failures.Add("lab host: upload " + std::to_string(received.load()) + " broken");
            return;
        }
        received.fetch_add(1);
    }
}

TEST(DcsSoak, DevicesComeAndGoWhileTheHostLinkUploads)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    const DcsTest::QuietConsole quiet;
    NLog::mMinLogLevel.store(NLog::LOG_LEVEL_1);
    fs::create_directories("savedJobs");
    for (int i = 0; i < DEVICES; ++i) {
        std::ofstream("savedJobs/device" + std::to_string(i) + ".job") << "JOB=device" << i << "\nFMFR=Soak" << i << "\n";
    }
    // What lives for the whole process (the log thread, the text tables) is up first.
    NLog::Log("Soak", NLog::LOG_DCS, NLog::LOG_LEVEL_1, "soak starts");
    DcsLinkTest::SleepMs(1200);
    // The baseline is taken before any link, listener or device thread exists, so whatever exceeds
    // it at the end was left behind by them.
    const size_t threadsBefore = DcsLinkTest::CountThreads();
    const size_t descriptorsBefore = DcsLinkTest::CountDescriptors();

    Failures failures;
    std::atomic<int> deviceRounds{0};
    std::atomic<int> uploadsReceived{0};
    int uploadsSent = 0;
    {
        NDcsOptions ethernet(DCS_OPTIONS_ETHERNET);
        ethernet.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
        ethernet.mConnection.GoToID(NDcsOptions::CONNECTION_AUTO);
        NDcsEnvironment hostRole;
        NDcsEnvironmentBuilder::ConfigureForHostRole(&hostRole, ethernet, false);
        auto discovery = std::make_shared<NDcsUdpServer>("127.0.0.1", "0");
        // Port 0 lets the system choose, so the devices can be told the real port only after this
        // call.
        discovery->Open();
        NDcsDiscoveryLinks links(hostRole, &ethernet);
        links.Listen(discovery);

        DcsLinkTest::Listener labHost;
        NDcsOptions toHost(DCS_OPTIONS_ETHERNET);
        toHost.mConnection.GoToID(NDcsOptions::CONNECTION_REMOTE);
        toHost.mIpAddress.SetValue("127.0.0.1");
        toHost.mPort.SetValue(labHost.Port());
        NDcsEnvironment deviceRole;
        NDcsEnvironmentBuilder::ConfigureForDeviceRole(&deviceRole, toHost, false);

        std::atomic<bool> running{true};
        // The host must be answering before the link is initialised further down, because this
        // thread will then be busy with the link's side of the exchange.
        std::thread host(RunLabHost, std::ref(labHost), std::cref(running), std::ref(failures),
                         std::ref(uploadsReceived));
        std::vector<std::thread> devices;
        for (int i = 0; i < DEVICES; ++i) {
            devices.emplace_back(RunDevice, i, discovery->GetBoundPort(), std::cref(running), std::ref(failures),
                                 std::ref(deviceRounds));
        }

        auto link = std::make_shared<NDcsConnectionToHost>(deviceRole, &toHost);
        link->SetUpTransports();
        link->InitializeIfNeeded();
        const auto start = Clock::now();
        while (MsSince(start) < SOAK_MS && failures.Count() == 0) {
            NDcsPacket job;
            job.addRecord(std::make_unique<NDcsRecord>("JOB=H" + std::to_string(uploadsSent)));
            job.addRecord(std::make_unique<NDcsRecord>("R=2500;2500;2500"));
            try {
                link->SendJobPacket("H" + std::to_string(uploadsSent), &job);
                ++uploadsSent;
            } catch (const NUtils::NWException& error) {
                // Caught here, the error ends the loop through the failure count. The threads are
                // still joined; destroying a joinable std::thread would end the process.
                failures.Add("host link upload " + std::to_string(uploadsSent) + ": " + error.ToString());
            }
        }
        // The flag falls before the joins, or the threads would not stop. Devices finish the round
        // they are in, and the host leaves after its current read.
        running.store(false);
        for (std::thread& device : devices) {
            device.join();
        }
        host.join();
        link.reset();
        links.Clear();
        links.StopListening();
    }

    EXPECT_EQ(failures.Count(), 0u) << failures.Text();
    EXPECT_GT(uploadsSent, 100);
    // A sent upload is counted after SendJobPacket returns, a received one after the link's last
    // ACK, so equal numbers mean that both sides saw each exchange through.
    EXPECT_EQ(uploadsReceived.load(), uploadsSent);
    EXPECT_GT(deviceRounds.load(), DEVICES * 5);
    // Connection threads end on their own poll passes, which a loaded machine stretches.
    DcsLinkTest::WaitFor([&] { return DcsLinkTest::CountThreads() <= threadsBefore; }, 15000);
    DcsLinkTest::WaitFor([&] { return DcsLinkTest::CountDescriptors() <= descriptorsBefore; }, 15000);
    // The results of the two waits are ignored: if one runs out, these checks fail and print the
    // actual counts.
    EXPECT_EQ(DcsLinkTest::CountThreads(), threadsBefore);
    EXPECT_EQ(DcsLinkTest::CountDescriptors(), descriptorsBefore);
    std::cout << "soak: " << uploadsSent << " uploads, " << deviceRounds.load() << " device rounds\n";
}

} // namespace
