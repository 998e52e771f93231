/*
 * Checks how jobs are stored, recalled, adjusted and sent to a host, by the state that comes next,
 * the files in savedJobs, the job in hand and the questions the operator saw. Most tests execute a
 * state directly and read its next state; the last one drives a whole cycle from READY through a
 * recalled job and back to READY. Where a host is needed, it answers on another thread, because
 * the state under test blocks the test's own thread meanwhile. The host instance does no work
 * here, so a request raised on it stays pending and can be read from its flag.
 */
#include "cycle/ADJUST.h"
#include "cycle/CONNECT_TO_HOST.h"
#include "cycle/DOWNLOAD_JOB.h"
#include "cycle/FINALIZE.h"
#include "cycle/NJobStates.h"
#include "cycle/NTracerCycleCommand.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "cycle/READY.h"
#include "cycle/RECALL_JOB.h"
#include "cycle/STORE.h"
#include "dcs/NDcsConnectionToHost.h"
#include "dcs/NDcsEnvironment.h"
#include "dcs/NDcsPacket.h"
#include "tests/cycle/JobCycleTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

using CycleTest::ScriptedOperator;
using JobCycleTest::HostSeen;
using JobCycleTest::Records;
using namespace NTracerCycleStates;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives no lines, so an empty result also stands for a job that was
// not stored.
Records JobFileLines(const std::string& path)
{
    std::ifstream file(path);
    Records lines;
    std::string line;
    while (std::getline(file, line)) {
        lines.push_back(line);
    }
    return lines;
}

// A null state means that no change of state is wanted; it gets a text of its own so that a failed
// comparison can print it.
std::string StateOf(const std::unique_ptr<NCycleState>& state)
{
    return state ? state->GetStateID() : "(none)";
}

// The job states run one at a time on the test's thread, with the scripted operator
// on a message of their own and a host instance that is never started.
class JobStates : public testing::Test {
protected:
    void SetUp() override
    {
        // With a number and a DBL in place, STORE has no need to ask for either; a test that wants
        // those questions empties them first.
        rig.mTray.Number.SetValue("17");
        rig.mTray.Frame.DBL.SetValue(17.5);
    }

    template <typename State>
    std::unique_ptr<NCycleState> Run(State& state)
    {
        // The message has to be set before the state runs, since its questions and screens reach
        // the scripted operator through it.
        state.SetMessage(&shared);
        state.ExecuteState();
        return state.GetNextState(&command);
    }
    std::unique_ptr<NCycleState> Store(bool connectIfNeeded = true)
    {
        // The state exists only for this call, and what it names next is handed to the caller as
        // an object of its own.
        STORE store(rig.mStatus, &machine, connectIfNeeded, &hosts);
        return Run(store);
    }
    bool Connect(NDcsOptions& options)
    {
        // Calls the connecting step itself and not ExecuteState, so a test gets its plain success
        // or failure.
        CONNECT_TO_HOST connect(rig.mStatus, &machine, nullptr, &options);
        connect.SetMessage(&shared);
        return connect.ConnectToHost();
    }
    // FINALIZE or ADJUST, the two states that show an unsaved job.
    std::unique_ptr<NTracerCycleState> JobPageState(const std::string& id)
    {
        // An id other than FINALIZE gives ADJUST.
        if (id == "FINALIZE") {
            return std::make_unique<FINALIZE>(rig.mStatus, &machine, false);
        }
        return std::make_unique<ADJUST>(rig.mStatus, &machine);
    }
    // The job page's state and the stored job's lines of the number.
    Records Stored(const std::string& number = "17") { return JobFileLines("savedJobs/" + number + ".job"); }
    void WriteJob(const std::string& name, const Records& lines)
    {
        // The name goes without its extension but with the suffix of a protected job, as in 17_p.
        // An existing file is replaced.
        std::ofstream file("savedJobs/" + name + ".job");
        for (const std::string& line : lines) {
            file << line << "\n";
        }
    }

    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    JobCycleTest::PortMachine machine;
    CycleTest::CycleRig rig;
    NCycleMessage shared;
    // Bound to the shared message, so it has to be declared after it.
    ScriptedOperator op{shared};
    NTracerCycleHostInstance hosts{"0", 20};
    NTracerCycleCommand command;
    // Refers into the machine, which therefore has to be declared earlier.
    NCommPreferences& ports = machine.mPorts;
};

TEST_F(JobStates, StoreWritesTheJobFileAndEmptiesTheJob)
{
    // Number and DBL are emptied to bring up both questions, and the eye is set to the left to see
    // it go back to the right when the job is emptied.
    rig.mTray.Number.SetValue("");
    rig.mTray.Frame.DBL.SetValue(0.0);
    rig.mStatus->mCurrentEye.SetValue(NTracerCycleStatus::EYE_LEFT);
    EXPECT_EQ(StateOf(Store()), "CLEAR");
    const std::vector<std::string> questions = op.Questions();
    EXPECT_EQ(questions, (std::vector<std::string>{"Enter Job #", "Enter DBL "}));
    const Records stored = Stored("1000");
    ASSERT_FALSE(stored.empty()) << "the preset job number names the file";
    EXPECT_TRUE(JobCycleTest::HasRecordStarting(stored, "JOB=1000"));
    // The stored values are the ones the operator accepted: 1000 as the number, which also names
    // the file, and 18 as the DBL.
    EXPECT_TRUE(JobCycleTest::HasRecordStarting(stored, "DBL=18"));
    EXPECT_EQ(rig.mTray.Number.GetValue(), "");
    EXPECT_EQ(rig.mStatus->mCurrentEye.GetValue(), NTracerCycleStatus::EYE_RIGHT);
    EXPECT_EQ(op.Screens().back(), 1);
    EXPECT_FALSE(hosts.IsPending(NTracerCycleHostInstance::BUILD_SERIAL_LINK)) << "no port is enabled";
}

TEST_F(JobStates, OverwriteAndProtectedJobRules)
{
    // A null question means that no overwrite question may come up, and replaced tells whether the
    // old job must give way. In the second case 17_p.job exists and the answer is yes, so 17.job
    // is written and 17_p.job is gone.
    struct Case {
        const char* name;
        bool protectedFile;
        bool warning;
        bool deviceSerial;
        int answer;
        const char* question;
        bool replaced;
    };
    const Case cases[] = {
        {"protected, no", true, true, false, NCycleMessage::RES_NO, "Overwrite existing protected job file?", false},
        {"protected, yes", true, true, false, NCycleMessage::RES_YES, "Overwrite existing protected job file?", true},
        {"plain, no", false, true, false, NCycleMessage::RES_NO, "Overwrite existing job file?", false},
        {"no warning", true, false, false, NCycleMessage::RES_NO, nullptr, true},
        {"device link", true, true, true, NCycleMessage::RES_NO, nullptr, true},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, because a file left by the case before would change
        // which question is asked.
        fs::remove_all("savedJobs");
        fs::create_directory("savedJobs");
        WriteJob(c.protectedFile ? "17_p" : "17", {"JOB=17", "FRAM=old"});
        machine.mOverwriteWarning = c.warning;
        ports.mSerial.mPortEnabled.SetValue(c.deviceSerial);
        ports.mSerial.mDcsRoleType.GoToID(NDcsOptions::ROLE_DEVICE);
        // A device-role serial port that finds no host changes nothing here.
        ports.mSerial.mSimulationSerialPort.SetValue("/nonexistent/tty");
        // A successful store empties the job in hand, so it is filled again for each case.
        rig.mTray.Number.SetValue("17");
        rig.mTray.Frame.DBL.SetValue(17.5);
        // The operator's list grows over the whole test. The count taken here cuts off the earlier
        // cases: with 2 questions before and 3 after, only the third is looked at.
        const size_t before = op.Questions().size();
        op.Script({c.answer});
        Store(false);
        const std::vector<std::string> questions = op.Questions();
        const std::vector<std::string> asked(questions.begin() + static_cast<long>(before), questions.end());
        if (c.question != nullptr) {
            ASSERT_FALSE(asked.empty()) << c.name;
            EXPECT_EQ(asked.front(), c.question) << c.name;
        } else {
            // Other questions are allowed here; only one about overwriting would be wrong.
            EXPECT_TRUE(asked.empty() || asked.front().find("Overwrite") == std::string::npos) << c.name;
        }
        const Records plain = Stored();
        if (c.replaced) {
            // The cases that replace a job all start from a protected file, so the new job must be
            // stored under the plain name and the protected file must be gone.
            EXPECT_FALSE(fs::exists("savedJobs/17_p.job")) << c.name;
            EXPECT_TRUE(JobCycleTest::HasRecordStarting(plain, "JOB=17")) << c.name;
            EXPECT_FALSE(JobCycleTest::HasRecordStarting(plain, "FRAM=old")) << c.name;
        } else {
            // After a refusal the old file has to keep its exact lines, whichever of the two names
            // it has.
            EXPECT_EQ(JobFileLines(c.protectedFile ? "savedJobs/17_p.job" : "savedJobs/17.job"),
                      (Records{"JOB=17", "FRAM=old"}))
                << c.name;
        }
    }
}

TEST_F(JobStates, AJobNumberThatCannotNameAFileIsAskedAgain)
{
    // Two of the numbers contain a slash and would lead to another folder; the third ends like the
    // name of a protected file, so it could be mistaken for the protected job 17.
    for (const char* number : {"../../etc/x", "a/b", "17_p"}) {
        fs::remove_all("savedJobs");
        fs::create_directory("savedJobs");
        rig.mTray.Number.SetValue(number);
        const size_t before = op.Questions().size();
        EXPECT_EQ(StateOf(Store()), "CLEAR") << number;
        const std::vector<std::string> questions = op.Questions();
        // Each round has to add at least two questions, first the refusal and then the request for
        // a new number, before they are read by index.
        ASSERT_GE(questions.size(), before + 2) << number;
        EXPECT_NE(questions[before].find("cannot name a job file"), std::string::npos) << questions[before];
        EXPECT_EQ(questions[before + 1], "Enter Job #") << number;
        EXPECT_TRUE(fs::exists("savedJobs/1000.job")) << number;
        // Exactly one entry, the file of the preset number 1000, so the refused number left
        // nothing behind in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator("savedJobs"), fs::directory_iterator()), 1) << number;
    }
    EXPECT_FALSE(fs::exists("../etc"));
}

TEST_F(JobStates, AJobThatCannotBeWrittenIsKeptAndToldToTheOperator)
{
    // The job's file name is taken by a folder that is not empty.
    fs::create_directories("savedJobs/17.job/inside");
    // Differs from the 17.5 of SetUp, so the later check shows that this very job was kept.
    rig.mTray.Frame.DBL.SetValue(16.0);
    // Without the warning no overwrite question comes up, and the failed write is what the
    // operator is told of last.
    machine.mOverwriteWarning = false;
    EXPECT_EQ(StateOf(Store()), "FINALIZE") << "the operator saves again or stops";
    ASSERT_FALSE(op.Questions().empty());
    EXPECT_EQ(op.Questions().back().rfind("The job could not be saved.", 0), 0u) << op.Questions().back();
    EXPECT_EQ(rig.mTray.Number.GetValue(), "17");
    EXPECT_DOUBLE_EQ(rig.mTray.Frame.DBL.GetValue(), 16.0);

    // A job stored before stays whole when its replacement cannot be written.
    fs::remove_all("savedJobs");
    // A folder takes the name of the temporary file, so the write fails before 18.job is touched.
    fs::create_directories("savedJobs/18.job.tmp");
    WriteJob("18", {"JOB=18", "FRAM=old"});
    // The protected copy must outlive the failure as well: it may be removed only once the new job
    // has been written.
    WriteJob("18_p", {"JOB=18", "FRAM=protected"});
    rig.mTray.Number.SetValue("18");
    EXPECT_EQ(StateOf(Store()), "FINALIZE");
    EXPECT_EQ(Stored("18"), (Records{"JOB=18", "FRAM=old"}));
    EXPECT_EQ(JobFileLines("savedJobs/18_p.job"), (Records{"JOB=18", "FRAM=protected"}));
}

TEST_F(JobStates, ConnectToHostOffersTheTracersIdentityAndTakesTheAgreedFormat)
{
    DcsLinkTest::Listener listener;
    NDcsOptions& ethernet = ports.mEthernet;
    // The tracer offers format 2 while the host below answers with 3, so the format checked
    // afterwards can only come from the host.
    JobCycleTest::UseHost(ethernet, listener.Port(), 2);
    ethernet.mTrcNumPts.GoToID(3);
    ethernet.mTrcAngle.GoToID(4);
    // With no uploads to take, the host returns after the initialisation and its connection
    // closes. The link object is still held by the status, so its agreed format can be read
    // afterwards.
    auto host = std::async(std::launch::async, [&] { return JobCycleTest::ServeHost(listener, 3, 0); });
    EXPECT_TRUE(Connect(ethernet));
    const HostSeen seen = host.get();
    // Two point counts with three angles give six offers, each carrying the format set in the
    // block and not the one the host will choose.
    for (const char* record : {"DEV=TRC", "VEN=QTV", "TRCFMT=2;400;E;B", "TRCFMT=2;400;U;B", "TRCFMT=2;400;C;B",
                               "TRCFMT=2;800;E;B", "TRCFMT=2;800;U;B", "TRCFMT=2;800;C;B"}) {
        EXPECT_TRUE(DcsLinkTest::Holds(seen.init, record)) << record;
    }
    const auto link = CONNECT_TO_HOST::LoadLink(rig.mStatus->mEthernetHostConnection);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetName(), "DcsToHost");
    EXPECT_EQ(link->GetTraceFormat(), 3);
    EXPECT_TRUE(ethernet.mConnectedToHost.GetValue());
    // The text shown while connecting has to be cleared again once the connection is made.
    EXPECT_EQ(rig.mStatus->StateInfo.GetValue(), "");
    std::vector<std::string> infos;
    for (const auto& seenMessage : op.SeenMessages()) {
        infos.push_back(seenMessage.text);
    }
    EXPECT_EQ(infos.front(), "Connecting to host...");
}

TEST_F(JobStates, DeviceRoleEnvironmentOfEachBlock)
{
    NDcsOptions& ethernet = ports.mEthernet;
    // The block is set up as it would be for a local connection, yet the environment has to come
    // out in the device's role.
    ethernet.mConnection.GoToID(NDcsOptions::CONNECTION_LOCAL);
    ethernet.mPort.SetValue(33512);
    ethernet.mTrcfmt.GoToID(2);
    ethernet.mTrcNumPts.GoToID(3);
    ethernet.mTrcAngle.GoToID(4);
    NDcsEnvironment environment;
    CONNECT_TO_HOST::ConfigureEnvironment(&environment, &machine, &ethernet);
    EXPECT_EQ(environment.mRoleType, NDcsOptions::ROLE_DEVICE);
    EXPECT_EQ(environment.mDev, "TRC");
    EXPECT_EQ(environment.mVen, "QTV");
    EXPECT_EQ(environment.mModel, "") << "links to hosts carry DEV and VEN only";
    EXPECT_EQ(environment.mAddress, ethernet.mIpAddress.GetValue());
    // The number in the block is handed on as text.
    EXPECT_EQ(environment.mPort, "33512");
    ASSERT_EQ(environment.mTraceFormats.size(), 6u);
    // The list runs through the angles E, U and C for 400 points and then for 800, so index 3 is
    // the first entry with 800 points and index 2 the last one with 400.
    EXPECT_EQ(environment.mTraceFormats[3].mPoints, 800);
    EXPECT_EQ(environment.mTraceFormats[2].mAngle, 'C');

    NDcsOptions& serial = ports.mSerial;
    serial.mConnection.GoToID(NDcsOptions::CONNECTION_SERIAL);
    serial.mSimulationSerialPort.SetValue("/dev/pts/test");
    // The simulation flag alone decides between the block's simulation port and the real device;
    // the block itself stays unchanged between the two calls.
    machine.mSimulation = true;
    NDcsEnvironment simulated;
    CONNECT_TO_HOST::ConfigureEnvironment(&simulated, &machine, &serial);
    EXPECT_EQ(simulated.mAddress, "/dev/pts/test");
    machine.mSimulation = false;
    NDcsEnvironment real;
    CONNECT_TO_HOST::ConfigureEnvironment(&real, &machine, &serial);
    EXPECT_EQ(real.mAddress, "/dev/ttyAMA3");
}

TEST_F(JobStates, LocalFileConnectionIsMadeOnce)
{
    CONNECT_TO_HOST connect(rig.mStatus, &machine, nullptr, &ports.mEthernet);
    connect.ConnectToLocal(rig.mStatus, &machine, &ports.mEthernet);
    const std::shared_ptr<NDcsConnection> first = rig.mStatus->mLocalFileConnection;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "DcsLocalFile");
    EXPECT_EQ(first->GetEnvironment().mJobFolder, "jobs");
    EXPECT_NE(first->GetFileTransport(), nullptr);
    // The second call must leave the existing connection in place, so the pointer and not just the
    // name is compared.
    connect.ConnectToLocal(rig.mStatus, &machine, &ports.mEthernet);
    EXPECT_EQ(rig.mStatus->mLocalFileConnection, first);
}

TEST_F(JobStates, AFailedConnectionLeavesNoLinkAndNoConnectedFlag)
{
    NDcsOptions& ethernet = ports.mEthernet;
    // Nothing listens on this port, so the call to the host fails.
    JobCycleTest::UseHost(ethernet, DcsLinkTest::FreePort());
    // Set beforehand, as after an earlier connection, to show that a failed attempt takes the flag
    // back.
    ethernet.mConnectedToHost.SetValue(true);
    EXPECT_FALSE(Connect(ethernet));
    EXPECT_EQ(rig.mStatus->mEthernetHostConnection, nullptr);
    EXPECT_FALSE(ethernet.mConnectedToHost.GetValue()) << "the page shows no host that is not there";
    EXPECT_EQ(rig.mStatus->StateInfo.GetValue(), "");

    // The USB serial block has no host link: the message comes and goes, nothing else.
    const size_t before = op.SeenMessages().size();
    EXPECT_FALSE(Connect(ports.mUsbSerial));
    // Two messages more: one puts up the connecting text and one clears it.
    EXPECT_EQ(op.SeenMessages().size(), before + 2);
    EXPECT_EQ(rig.mStatus->StateInfo.GetValue(), "");
}

TEST_F(JobStates, StoreConnectsOnDemandAndSendsInTheAgreedFormat)
{
    // Gives the job an outline of 400 points on each eye, so that there is a trace to send.
    JobCycleTest::FillCircles(rig.mTray);
    DcsLinkTest::Listener listener;
    JobCycleTest::UseHost(ports.mEthernet, listener.Port(), 2);
    auto host = std::async(std::launch::async, [&] { return JobCycleTest::ServeHost(listener, 3, 1); });

    // The first store opens the link and names STORE again instead of emptying the job; the second
    // one sends it. The host is told to expect a single upload.
    std::unique_ptr<NCycleState> next = Store(true);
    ASSERT_EQ(StateOf(next), "STORE") << "the job is kept for the link just opened";
    EXPECT_EQ(rig.mTray.Number.GetValue(), "17");
    auto* again = dynamic_cast<STORE*>(next.get());
    ASSERT_NE(again, nullptr);
    // The state came from GetNextState and not from the fixture's Run, so it has to be given the
    // message here before it is executed.
    again->SetMessage(&shared);
    op.Script({NCycleMessage::RES_YES});
    again->ExecuteState();
    EXPECT_EQ(StateOf(again->GetNextState(&command)), "CLEAR");
    EXPECT_FALSE(again->IsStoringAgain()) << "the second store does not connect again";

    // Read only after the second store: the host's thread finishes once it has taken the upload.
    const HostSeen seen = host.get();
    // A recorded job means that a request was recorded before it, so requests[0] below is there to
    // be read.
    ASSERT_EQ(seen.jobs.size(), 1u);
    EXPECT_EQ(seen.requests[0][0], "REQ=12");
    EXPECT_TRUE(DcsLinkTest::Holds(seen.requests[0], "JOB=17"));
    // Three formats meet here: the tracer offered 2, the host chose 3 for the upload, and the job
    // file is written in 1 whatever was agreed.
    EXPECT_TRUE(JobCycleTest::HasRecordStarting(seen.jobs[0], "TRCFMT=3;")) << "the host's format";
    EXPECT_TRUE(JobCycleTest::HasRecordStarting(Stored(), "TRCFMT=1;")) << "the file keeps format 1";
    EXPECT_EQ(rig.mTray.Number.GetValue(), "");
}

TEST_F(JobStates, AHostLinkThatDroppedIsToldAndTheJobKept)
{
    DcsLinkTest::Listener listener;
    JobCycleTest::UseHost(ports.mEthernet, listener.Port());
    // With no uploads the host closes its connection right after the initialisation, which gives
    // the dropped link this test needs.
    auto host = std::async(std::launch::async, [&] { return JobCycleTest::ServeHost(listener, 1, 0); });
    ASSERT_TRUE(Connect(ports.mEthernet));
    ASSERT_TRUE(host.get().accepted);
    const auto link = CONNECT_TO_HOST::LoadLink(rig.mStatus->mEthernetHostConnection);
    // The link notices the closed connection only after a moment. Without this wait STORE could
    // still find it ready and take another path.
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return !link->IsReady(); })) << "the host hung up";

    EXPECT_EQ(StateOf(Store()), "FINALIZE");
    EXPECT_EQ(op.Questions().back().rfind("The host connection is not ready", 0), 0u) << op.Questions().back();
    EXPECT_FALSE(ports.mEthernet.mConnectedToHost.GetValue());
    EXPECT_EQ(rig.mTray.Number.GetValue(), "17");
    EXPECT_FALSE(Stored().empty()) << "the file is written all the same";
}

TEST_F(JobStates, AnUnreachableHostIsToldAndAHostRoleAsksForDeviceLinks)
{
    // The port is enabled but has no listener, so the link STORE opens on demand cannot come
    // about.
    JobCycleTest::UseHost(ports.mEthernet, DcsLinkTest::FreePort());
    EXPECT_EQ(StateOf(Store()), "FINALIZE");
    EXPECT_EQ(op.Questions().back().rfind("The host could not be reached", 0), 0u) << op.Questions().back();
    EXPECT_EQ(rig.mTray.Number.GetValue(), "17");

    // The failed send had still written the file; it is removed so that the second store does not
    // ask about overwriting it.
    fs::remove("savedJobs/17.job");
    // As a host the tracer waits for devices instead of calling one, so the job counts as stored
    // at once. The serial port asks for its link and the Ethernet port for discovery.
    ports.mEthernet.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
    ports.mSerial.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
    ports.mSerial.mPortEnabled.SetValue(true);
    EXPECT_EQ(StateOf(Store()), "CLEAR");
    EXPECT_TRUE(hosts.IsPending(NTracerCycleHostInstance::BUILD_SERIAL_LINK));
    EXPECT_TRUE(hosts.IsPending(NTracerCycleHostInstance::START_DISCOVERY));
    EXPECT_EQ(rig.mTray.Number.GetValue(), "");
}

TEST_F(JobStates, RecallOnlyOpensJobFilesOfTheJobFolders)
{
    WriteJob("21_p", {"JOB=21", "DBL=19"});
    fs::create_directory("jobs");
    std::ofstream("jobs/22.job") << "JOB=22\n";
    std::ofstream("outside.job") << "JOB=99\n";
    // The path savedJobs/21.job is accepted although only 21_p.job was written, so a file of
    // exactly that name is not needed. A path that leaves the folder through two dots is refused
    // although outside.job exists, and so is a subfolder or another extension.
    const struct {
        std::string path;
        bool recallable;
    } cases[] = {
        {"savedJobs/21_p.job", true}, {"./savedJobs/21.job", true},  {"jobs/22.job", true},
        {scratch.Path() + "/savedJobs/21.job", true},
        {"outside.job", false},       {"savedJobs/../outside.job", false}, {"/etc/passwd", false},
        {"savedJobs/sub/21.job", false}, {"savedJobs/21.txt", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RECALL_JOB::IsRecallablePath(c.path), c.recallable) << c.path;
    }

    // A number that none of the files has, to show that a refused recall leaves the job in hand
    // alone.
    rig.mTray.Number.SetValue("5");
    RECALL_JOB outside(rig.mStatus, &machine, "savedJobs/../outside.job");
    EXPECT_EQ(StateOf(Run(outside)), "READY");
    EXPECT_EQ(op.Questions().back(), "Invalid job ID.");
    EXPECT_EQ(rig.mTray.Number.GetValue(), "5") << "the job in hand stays";

    // The path is allowed but no such job exists, so the operator gets a different message than
    // for a path outside the folders.
    RECALL_JOB gone(rig.mStatus, &machine, "savedJobs/23.job");
    EXPECT_EQ(StateOf(Run(gone)), "READY");
    EXPECT_EQ(op.Questions().back(), "Job not found.");
    EXPECT_EQ(op.Screens().back(), 1);

    RECALL_JOB recalled(rig.mStatus, &machine, "savedJobs/21_p.job");
    EXPECT_EQ(StateOf(Run(recalled)), "FINALIZE");
    // The job has the plain number 21, without the suffix of its file name.
    EXPECT_EQ(rig.mTray.Number.GetValue(), "21");
    EXPECT_DOUBLE_EQ(rig.mTray.Frame.DBL.GetValue(), 19.0);
    EXPECT_TRUE(rig.mTray.JobDataReady.GetValue());
    EXPECT_EQ(StateOf(recalled.HandleError("any")), "READY");
}

TEST_F(JobStates, DownloadGoesStraightBackToReady)
{
    // An empty id and a real one take the same road: the state returns to READY and keeps the id
    // as it was given.
    for (const char* id : {"", "123"}) {
        DOWNLOAD_JOB download(rig.mStatus, &machine, id);
        EXPECT_EQ(StateOf(Run(download)), "READY");
        EXPECT_EQ(download.GetJobId(), id);
        EXPECT_EQ(StateOf(download.HandleError("any")), "READY");
    }
    // The number from SetUp is still there, so a download leaves the job in hand untouched.
    EXPECT_EQ(rig.mTray.Number.GetValue(), "17");
    const DOWNLOAD_JOB download(rig.mStatus, &machine, "1");
    EXPECT_EQ(download.GetTranslatedText("LEFT_LENS_SHELF_INVALID").ToString(),
              download.GetTranslatedText("RIGHT_LENS_SHELF_INVALID").ToString());
}

TEST_F(JobStates, EveryRoadToStoreConnectsToTheHostOnDemand)
{
    // With automatic sending on, FINALIZE moves on to STORE without a command, which is the case
    // marked -1 below. The other two cases post the save command.
    machine.mAutoSend = true;
    const struct {
        const char* from;
        int commandId;
    } cases[] = {
        {"FINALIZE", -1},
        {"FINALIZE", NCycleCommand::SAVE_PROCESS},
        {"ADJUST", NCycleCommand::SAVE_PROCESS},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<NTracerCycleState> from = JobPageState(c.from);
        if (c.commandId >= 0) {
            command.Post(c.commandId);
        }
        const std::unique_ptr<NCycleState> next = from->GetNextState(&command);
        // The cast gives null for another state and also for no state at all, so the ASSERT covers
        // both.
        const auto* store = dynamic_cast<const STORE*>(next.get());
        ASSERT_NE(store, nullptr) << c.from << " " << c.commandId;
        EXPECT_TRUE(store->IsConnectingIfNeeded()) << c.from << " " << c.commandId;
    }
}

TEST_F(JobStates, AnUnsavedJobRefusesAPageChangeAndItsResetRunsOnceReadyComes)
{
    for (const char* from : {"FINALIZE", "ADJUST"}) {
        const std::unique_ptr<NTracerCycleState> state = JobPageState(from);
        state->SetMessage(&shared);
        // A forced stop's reset ran before this job was traced; the stop still asks
        // for one more when the operator leaves for the home page.
        rig.mStatus->mResetDone = true;
        rig.mStatus->mResetRequired = true;
        // The screen is the command's parameter and is set before the command is posted.
        command.intParameterA.SetValue(NTracerCycleState::SCREEN_HOME);
        command.Post(NCycleCommand::SHOW_SCREEN);

        EXPECT_EQ(state->GetNextState(&command), nullptr) << from;
        // The refused command is used up, so it cannot take effect later when the job has been
        // left.
        EXPECT_FALSE(command.IsWaiting()) << from;
        EXPECT_EQ(op.Questions().back(), "Save or abort current job before page navigiation is allowed") << from;
        EXPECT_EQ(op.Screens().back(), NTracerCycleState::SCREEN_JOB) << from;
        EXPECT_FALSE(rig.mStatus->mResetDone) << from;

        // Whichever way the job is left, READY comes next and runs the reset first.
        READY ready(rig.mStatus, &machine, false);
        // READY finds a reset required but not done, and so it names the reset state before
        // anything else.
        EXPECT_EQ(StateOf(ready.GetNextState(&command)), "WAIT_FOR_RESET") << from;
    }
}

TEST_F(JobStates, OnTheCycleARecalledJobReachesFinalizeAndIsStoredAgain)
{
    WriteJob("31", {"JOB=31", "DBL=17"});
    // The job states are registered in the catalog before the cycle starts, since this test leaves
    // it to the cycle to go from one state to the next.
    NJobStates::Register(rig.mStatus->GetStateCatalog());
    // Marks the reset as done, so that READY stays ready for the recall instead of going to the
    // reset first.
    rig.mStatus->mResetDone = true;
    // The recalled job is stored under its own name again; without the warning no question holds
    // up the cycle.
    machine.mOverwriteWarning = false;
    rig.Build(std::make_unique<READY>(rig.mStatus, &machine, false), &machine);
    rig.Start();
    ASSERT_TRUE(rig.WaitForHistory(1));
    // The path has to be in the command before it is sent, because the cycle may take it up at
    // once on its own thread.
    rig.mCycle->GetCommand().stringParameterA.SetValue("savedJobs/31.job");
    rig.mCycle->SendCommand(NCycleCommand::RECALL_JOB, true);
    ASSERT_TRUE(rig.WaitForState("FINALIZE"));
    // The job is filled by the cycle's thread, so its number is waited for rather than read once.
    EXPECT_TRUE(CycleTest::WaitUntil([&] { return rig.mTray.Number.GetValue() == "31"; }));

    rig.mCycle->SendCommand(NCycleCommand::SAVE_PROCESS, true);
    // Six entries make the whole round, from the first READY to the one after CLEAR, so the list
    // is compared only when it is complete.
    ASSERT_TRUE(rig.WaitForHistory(6));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "RECALL_JOB", "FINALIZE", "STORE", "CLEAR", "READY"}));
    EXPECT_TRUE(JobCycleTest::HasRecordStarting(Stored("31"), "DBL=17"));
    EXPECT_EQ(rig.mTray.Number.GetValue(), "");
}

} // namespace
