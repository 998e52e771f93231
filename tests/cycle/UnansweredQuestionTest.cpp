/*
 * Checks that a state whose question is still open when the program is asked to end leaves by
 * NCycleExitException and changes nothing more. Both tests walk a table of cases: each makes one
 * state, gives it the shared message and runs it on a thread of its own. An observer on that
 * message confirms the questions up to the one under test, then sets the exit request and leaves
 * that one open. Files, settings and traffic to the host or the board are then compared with a
 * snapshot. The observer has to be registered before the run starts.
 */
#include "cycle/CALIBRATION_BANDAID.h"
#include "cycle/CALIBRATION_FRAME_SIZE_AXIS.h"
#include "cycle/CALIBRATION_LENS_SIZE.h"
#include "cycle/CALIBRATION_PATTERN_SIZE_AXIS.h"
#include "cycle/CONNECT_TO_HOST.h"
#include "cycle/DIAGNOSTICS_RUN_MOVEMENT_TEST.h"
#include "cycle/MACHINE_SETUP.h"
#include "cycle/NCycleExitException.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "cycle/STORE.h"
#include "cycle/VERIFY_FRAME_SIZE.h"
#include "cycle/VERIFY_LENS_SIZE.h"
#include "tests/cycle/JobCycleTestSupport.h"
#include "tests/cycle/ServiceStatesSupport.h"
#include "tests/support/ScratchDir.h"
#include "tracer/CommonTrace.h"
#include "tracer/TracerRecords.h"
#include "utils/NObserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using JobCycleTest::HostSeen;
using namespace NTracerCycleStates;

namespace {

namespace fs = std::filesystem;

// Every file of the working folder with its bytes; the log folder is the program's
// diary, not what a state may change.
std::map<std::string, std::string> Files()
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        // The walk yields paths such as ./logs/init.log; normalized that is logs/init.log, so the
        // prefix test below can match at position 0. Otherwise the program's own log lines would
        // count as changes.
        const std::string path = entry.path().lexically_normal().string();
        if (!entry.is_regular_file() || path.rfind("logs", 0) == 0) {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        files[path] = bytes.str();
    }
    return files;
}

// The message page of an operator who confirms every question as it is offered
// (OK, or Yes) until the one whose text begins with `cut`: while that one waits,
// the program is asked to end.
class ExitAtQuestion : public NObserver {
public:
    ExitAtQuestion(NCycleMessage& shared, NCycleStatus& status, std::string cut,
                   std::function<void()> atCut = nullptr)
        : mShared(shared), mStatus(status), mCut(std::move(cut)), mAtCut(std::move(atCut))
    {
        mShared.AddObserver(this);
    }
    // The message outlives the page and serves the next case too, so a page still registered would
    // be called after its end.
    ~ExitAtQuestion() override { mShared.RemoveObserver(this); }

    // A screen to show is acknowledged, a text without buttons is passed over, and a question is
    // recorded and then confirmed or left open as the cut. The lock covers the record, which the
    // test's thread reads too.
    void UpdateObserver(NObservable* source, void* hint) override
    {
        (void)source;
        (void)hint;
        const std::lock_guard<std::mutex> hold(mLock);
        if (mShared.type.GetValue() == NCycleMessage::MSG_TYPE_SHOW_SCREEN) {
            mShared.SetState(NCycleMessage::STATE_ANSWERED);
            return;
        }
        const int buttons = mShared.buttons.GetValue();
        if (buttons == NCycleMessage::MSG_BUTTONS_NONE) {
            return;
        }
        const std::string text = mShared.text.GetValue();
        mQuestions.push_back(text);
        // Matches the start of the text, with case, and only once: after the cut, a question that
        // begins the same way is confirmed like the others.
        if (!mCutDone && text.rfind(mCut, 0) == 0) {
            mCutDone = true;
            // The callback comes before the exit request, while the question is still open. A
            // snapshot taken later could already contain what the state does on its way out and so
            // hide a change.
            if (mAtCut) {
                mAtCut();
            }
            mStatus.SetExitRequested(true);
            return;
        }
        const bool yesNo =
            buttons == NCycleMessage::MSG_BUTTONS_YES_NO || buttons == NCycleMessage::MSG_BUTTONS_YES_NO_CANCEL;
        // The response is set before the message is marked as answered, so a state that wakes on
        // the mark finds its answer there.
        mShared.responseId.SetValue(yesNo ? NCycleMessage::RES_YES : NCycleMessage::RES_OK);
        mShared.SetState(NCycleMessage::STATE_ANSWERED);
    }

    bool CutDone()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mCutDone;
    }
    std::vector<std::string> Questions()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mQuestions;
    }

private:
    NCycleMessage& mShared;
    NCycleStatus& mStatus;
    const std::string mCut;
    const std::function<void()> mAtCut;
    std::mutex mLock;
    std::vector<std::string> mQuestions;
    bool mCutDone = false;
};

enum class Ending { EXIT, RETURNED, OTHER_ERROR, HUNG };

const char* NameOf(Ending ending)
{
    switch (ending) {
    case Ending::EXIT: return "the exit";
    case Ending::RETURNED: return "a plain return";
    case Ending::OTHER_ERROR: return "another error";
    case Ending::HUNG: return "no end";
    }
    return "?";
}

// Runs the state on a thread of its own, as the cycle does; a state that does not
// end is stopped, so that a fault fails the case instead of hanging the program.
Ending RunToItsEnd(NCycleState& state, NCycleStatus& status)
{
    // The launch policy forces a real thread: a deferred task would never report ready to the
    // timed wait below. Each ending becomes a value inside the thread, so get() does not throw
    // what the state threw.
    auto run = std::async(std::launch::async, [&state] {
        try {
            state.ExecuteState();
            return Ending::RETURNED;
        } catch (const NCycleExitException&) {
            return Ending::EXIT;
        } catch (...) {
            return Ending::OTHER_ERROR;
        }
    });
    if (run.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        return run.get();
    }
    // Reached after 60 seconds without an end. The thread still uses the caller's state by
    // reference, so it must finish before this returns; the result is HUNG however the stopped run
    // then ends.
    status.SetStopRequested(true);
    run.wait();
    return Ending::HUNG;
}

// The job and setup questions: the states run with a laboratory host connected on
// the loopback network and the job page's tray.
class ExitDuringAJobQuestion : public testing::Test {
public:
    void SetUp() override
    {
        fs::create_directories("savedJobs");
        JobCycleTest::FillCircles(rig.mTray);
        JobCycleTest::UseHost(ports.mEthernet, listener.Port());
    }

    // The host takes the tracer's call and then whatever it sends, until the link
    // closes.
    std::future<HostSeen> ConnectHost()
    {
        // The host serves on its own thread, so that it can accept while this one connects. The
        // connection reports to a message of its own, which keeps shared untouched. Call
        // DropLink() before waiting for the returned future.
        auto host = std::async(std::launch::async, [this] { return JobCycleTest::ServeHost(listener, 1, 1); });
        CONNECT_TO_HOST connect(rig.mStatus, &machine, nullptr, &ports.mEthernet);
        NCycleMessage notices;
        const CycleTest::ScriptedOperator page(notices);
        connect.SetMessage(&notices);
        EXPECT_TRUE(connect.ConnectToHost());
        return host;
    }
    void DropLink() { CONNECT_TO_HOST::StoreLink(rig.mStatus->mEthernetHostConnection, nullptr); }

    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    DcsLinkTest::Listener listener;
    JobCycleTest::PortMachine machine;
    CycleTest::CycleRig rig;
    NCycleMessage shared;
    NTracerCycleHostInstance hosts{"0", 20};
    // Refers into machine, so it must be declared after it.
    NCommPreferences& ports = machine.mPorts;
};

} // namespace

// The file snapshot is taken before the state starts, so even the questions confirmed on the way
// may not change a file; only the serial number may, through serialAfter.
TEST_F(ExitDuringAJobQuestion, LeavesTheFilesTheHostAndTheSettingsAsTheyWere)
{
    struct Case {
        const char* name;
        const char* number;
        double dbl;
        // Name of the job file to lay down, without folder and extension; null leaves the folder
        // empty. The protected case stores 17_p.job for job 17.
        const char* storedBefore;
        const char* cut;
        std::function<std::unique_ptr<NCycleState>(ExitDuringAJobQuestion&)> make;
        // The overwrite question is not asked beside a link of the device role.
        bool withHost = true;
        // The serial question before the code's is confirmed with its preset.
        const char* serialAfter = "4711";
    };
    const auto store = [](ExitDuringAJobQuestion& f) -> std::unique_ptr<NCycleState> {
        return std::make_unique<STORE>(f.rig.mStatus, &f.machine, true, &f.hosts);
    };
    const auto setupQuestions = [](ExitDuringAJobQuestion& f) -> std::unique_ptr<NCycleState> {
        return std::make_unique<MACHINE_SETUP>(f.rig.mStatus, &f.machine);
    };
    // Several cuts lie at different depths of the same state, reached because the page confirms
    // what comes before. With 1000.job stored, an empty number and a DBL of 0, both entry
    // questions are confirmed as offered and the overwrite question follows. In the access code
    // case the confirmed serial question turns 4711 into 0000.
    const std::vector<Case> cases = {
        {"store: no number typed", "", 0.0, nullptr, "Enter Job #", store},
        {"store: a number, no DBL", "", 0.0, nullptr, "Enter DBL", store},
        {"store: the job preset 1000 is stored", "", 0.0, "1000", "Overwrite existing job file?", store, false},
        {"store: a job stored before", "17", 17.5, "17", "Overwrite existing job file?", store, false},
        {"store: a protected job stored before", "17", 17.5, "17_p", "Overwrite existing protected job file?", store,
         false},
        {"setup: the serial number", "17", 17.5, nullptr, "Please Input the Machine Serial Number", setupQuestions},
        {"setup: the access code", "17", 17.5, nullptr, "Set Tech User Management Password", setupQuestions, true,
         "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("savedJobs");
        fs::create_directories("savedJobs");
        if (c.storedBefore != nullptr) {
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before the snapshot reads the file.
            std::ofstream(std::string("savedJobs/") + c.storedBefore + ".job") << "JOB=" << c.number << "\nFRAM=old\n";
        }
        rig.mTray.Number.SetValue(c.number);
        rig.mTray.Frame.DBL.SetValue(c.dbl);
        // The case before ended with this request set; left so, it could end the next state before
        // its question.
        rig.mStatus->SetExitRequested(false);
        machine.SetSerialNumber("4711");
        ports.mEthernet.mPortEnabled.SetValue(c.withHost);
        std::future<HostSeen> host = c.withHost ? ConnectHost() : std::future<HostSeen>();
        const std::map<std::string, std::string> before = Files();

        std::unique_ptr<NCycleState> state = c.make(*this);
        state->SetMessage(&shared);
        ExitAtQuestion page(shared, *rig.mStatus, c.cut);
        const Ending ending = RunToItsEnd(*state, *rig.mStatus);
        // Has to come before host.get(): the host reads until the link closes, so the opposite
        // order would not end.
        DropLink();
        const HostSeen seen = c.withHost ? host.get() : HostSeen{};

        // A state that ended before its question would leave everything untouched as well, so the
        // checks below need the cut to have happened.
        ASSERT_TRUE(page.CutDone()) << "the question came";
        EXPECT_EQ(ending, Ending::EXIT) << NameOf(ending);
        EXPECT_TRUE(shared.IsAborted());
        EXPECT_EQ(Files(), before);
        // Shows that the link was there when the case wants one; otherwise the empty request list
        // would prove nothing.
        EXPECT_EQ(seen.accepted, c.withHost);
        EXPECT_TRUE(seen.requests.empty()) << "the host was sent nothing";
        EXPECT_TRUE(seen.jobs.empty());
        EXPECT_EQ(machine.GetSerialNumber(), c.serialAfter);
        EXPECT_EQ(machine.TechCode(), "418273");
    }
}

namespace {

// The calibration, verification and diagnostics questions: the states run against
// the tracer worker on the simulated board.
class ExitDuringAGuidedQuestion : public testing::Test {
public:
    // The setup record is global and outlives the fixture, so each test writes its diameters
    // afresh. All six keys start as due, so a mark set wrongly shows in Done().
    void SetUp() override
    {
        bench.MakeDue({0, 1, 2, 3, 4, 5});
        setup.RightTemplateDiameter = 50.21F;
        setup.LeftTemplateDiameter = 40.0F;
        setup.PatternTemplateDiameter = 50.0F;
        setup.LensTemplateDiameter = 49.5F;
    }

    ZandorTest::ScratchDir scratch;
    ServiceTest::Bench bench;
    NCycleMessage shared;
};

using Make = std::function<std::unique_ptr<NCycleState>(ExitDuringAGuidedQuestion&)>;

// The reference diameters the size calibrations hand the core: a diameter question
// sets one of them once it is answered, and no record the table compares holds them.
std::vector<double> ReferenceDiameters()
{
    return {tempRightCalDiameter, tempLeftCalDiameter, tempPatternCalDiameter, tempLensCalDiameter};
}

// A state on the fixture's bench, with the arguments its constructor takes beyond it.
template <typename State, typename... Extra>
Make Made(Extra... extra)
{
    // Copies the extra arguments, so a table row keeps them after this call returns.
    // Made<VERIFY_FRAME_SIZE>(false) builds the state from status, machine and false; without
    // extras it gets status and machine alone.
    return [=](ExitDuringAGuidedQuestion& f) -> std::unique_ptr<NCycleState> {
        return std::make_unique<State>(f.bench.status.get(), &f.bench.machine, extra...);
    };
}

} // namespace

TEST_F(ExitDuringAGuidedQuestion, RunsNothingOnTheBoardAndChangesNoSetting)
{
    struct Case {
        const char* name;
        const char* cut;
        Make make;
    };
    // Where a state appears more than once, the later cuts need the earlier questions confirmed.
    // At the left diameter the right one is already answered, so its reference may no longer be
    // 0.0 in the snapshot.
    const std::vector<Case> cases = {
        {"lens calibration: the diameter", "Install Calibration Lens.", Made<CALIBRATION_LENS_SIZE>()},
        {"frame calibration: the right diameter", "Install calibration plate", Made<CALIBRATION_FRAME_SIZE_AXIS>()},
        {"frame calibration: the left diameter", "Existing \"D\" Template Diameter",
         Made<CALIBRATION_FRAME_SIZE_AXIS>()},
        {"frame calibration: both orientations", "Calibrate Axis in both orientations?",
         Made<CALIBRATION_FRAME_SIZE_AXIS>()},
        {"pattern calibration: the axis", "Would you like to auto calibrate axis",
         Made<CALIBRATION_PATTERN_SIZE_AXIS>()},
        {"pattern calibration: the diameter", "Install calibration", Made<CALIBRATION_PATTERN_SIZE_AXIS>()},
        {"bandaid analysis: the pattern", "Install rectangular calibration pattern.", Made<CALIBRATION_BANDAID>()},
        {"frame size verification: the plate", "Install calibration plate", Made<VERIFY_FRAME_SIZE>(false)},
        {"lens size verification: the lens", "Install Calibration Lens", Made<VERIFY_LENS_SIZE>(true)},
        {"movement test: the baud rate", "Select Baud Rate", Made<DIAGNOSTICS_RUN_MOVEMENT_TEST>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.status->SetExitRequested(false);
        // None of the presets the questions offer.
        tempRightCalDiameter = tempLeftCalDiameter = tempPatternCalDiameter = tempLensCalDiameter = 0.0;
        // What the questions answered before the cut did stands; from the cut on,
        // nothing changes.
        SetupRecord setupAtCut{};
        std::vector<bool> doneAtCut;
        std::map<std::string, std::string> filesAtCut;
        size_t sentAtCut = 0;
        std::vector<double> diametersAtCut;
        // Runs inside the page's callback and fills the locals above by reference; they are
        // declared before the page, so they outlive it. They are read only after the run has
        // ended.
        const auto atCut = [&] {
            setupAtCut = setup;
            doneAtCut = bench.Done();
            filesAtCut = Files();
            sentAtCut = bench.worker.Board().Commands().size();
            diametersAtCut = ReferenceDiameters();
        };

        std::unique_ptr<NCycleState> state = c.make(*this);
        state->SetMessage(&shared);
        ExitAtQuestion page(shared, *bench.status, c.cut, atCut);
        const Ending ending = RunToItsEnd(*state, *bench.status);
        // RunToItsEnd sets this request on a state that hangs; cleared here, it does not reach the
        // next case.
        bench.status->SetStopRequested(false);

        // Also ensures that atCut ran: without it the comparisons below would use the empty values
        // from the declarations.
        ASSERT_TRUE(page.CutDone()) << "the question came";
        EXPECT_EQ(ending, Ending::EXIT) << NameOf(ending);
        EXPECT_TRUE(shared.IsAborted());
        EXPECT_EQ(bench.worker.Board().Commands().size(), sentAtCut) << "nothing ran on the board after the cut";
        EXPECT_EQ(std::memcmp(&setup, &setupAtCut, sizeof setup), 0) << "the setup record is as it was";
        EXPECT_EQ(ReferenceDiameters(), diametersAtCut) << "no preset diameter was taken as the reference";
        EXPECT_EQ(bench.Done(), doneAtCut);
        EXPECT_EQ(Files(), filesAtCut);
        EXPECT_EQ(bench.machine.GetSerialPortType(), 2) << "the serial line stays with DCS";
    }
}
