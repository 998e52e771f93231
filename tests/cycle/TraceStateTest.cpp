/*
 * Drives traces through the cycle's states and checks the job they leave in the tray. The larger
 * fixtures run a tracer worker on a simulated board beside a cycle thread: tests choose options,
 * begin in READY, post commands and wait for the history of states to grow before they look at
 * results. Smaller tests build a single state and call its methods directly. Results pass through
 * the shared jobdata and tempjobdata records as well as the tray, so both are set or compared.
 * Waiting for a state to take commands matters, since a state can be in the history before its
 * work is done.
 */
#include "cycle/ADJUST.h"
#include "cycle/FINALIZE.h"
#include "cycle/NCycleCommand.h"
#include "cycle/READY.h"
#include "cycle/TRACE.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tests/tracer/WorkerTestSupport.h"
#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "utils/NManualTickClock.h"
#include "utils/NObserver.h"
#include "utils/NTickClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <ostream>
#include <mutex>
#include <thread>
#include <vector>

using CycleTest::CycleRig;
using CycleTest::ScriptedState;
using CycleTest::WaitUntil;
using namespace NTracerCycleStates;

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Sets the kind, the eye and the frame type together, since a trace reads its choice from these
// lists. The lists for blanks are left as they are.
void ChooseFrame(NTracerCycleStatus& status, int eye, int frameType)
{
    NTraceCycleOptions& options = status.mTraceOptions;
    options.mFrameOrPatternList.GoToID(NTraceCycleOptions::FRAME);
    options.mFrameOptions.mEyeList.GoToID(eye);
    options.mFrameOptions.mFrameTypeList.GoToID(frameType);
}

// Every point's radius, within the tolerance of one value.
bool AllRadiiNear(const NJob::NShape& outline, double radius, double tolerance)
{
    // An empty or short outline is refused here, since the loop below would otherwise accept it
    // without having compared all positions.
    if (outline.GetNumPoints() != TRACE_POINTS) {
        return false;
    }
    for (int i = 0; i < outline.GetNumPoints(); ++i) {
        if (std::fabs(outline[i].R.GetValue() - radius) > tolerance) {
            return false;
        }
    }
    return true;
}

// The sign tells on which side of the centre an outline lies, so a mirrored outline gives the
// opposite value. It needs at least one point, as the sum is divided by their number.
double MeanX(const NJob::NShape& outline)
{
    double sum = 0.0;
    for (int i = 0; i < outline.GetNumPoints(); ++i) {
        sum += outline[i].X.GetValue();
    }
    return sum / outline.GetNumPoints();
}

// The tracer worker and the cycle, the cycle already reset.
class TraceRoad : public testing::Test {
protected:
    explicit TraceRoad(bool simulation = true) : worker(simulation) {}

    void SetUp() override
    {
        worker.Start();
        // The worker and the machine must agree on simulation, so the flag is taken from the
        // worker and not set a second time by hand.
        rig.mMachine.mSimulation = worker.Simulation();
        rig.mStatus->mResetDone = true;
    }

    void Begin()
    {
        rig.Build(std::make_unique<READY>(rig.mStatus, &rig.mMachine, false));
        rig.Start();
        // Returns once READY has been entered, so that a command posted next finds a running
        // cycle.
        ASSERT_TRUE(rig.WaitForHistory(1));
    }

    void Post(int id, int screen = 0)
    {
        // The parameter is written before the command is sent, because the cycle's thread may take
        // the command at once.
        rig.mCycle->GetCommand().intParameterA.SetValue(screen);
        rig.mCycle->SendCommand(id, true);
    }

    // Posts the start command and moves the tick clock on until the trace has led on.
    bool TraceOnTheClock(size_t historyAfter)
    {
        // Installed before the start command, so the trace measures its time on this clock from
        // the beginning.
        clock = std::make_shared<NManualTickClock>(1000000000LL);
        NTickClock::Install(clock);
        Post(NCycleCommand::START_PROCESS);
        return WaitUntil(
            [&] {
                // Time moves only as this condition is polled. The left eye begins five seconds
                // into a simulated trace, which is 20 polls of 250 ms, however fast or slow the
                // test machine is.
                clock->AdvanceMs(250);
                return rig.History().size() >= historyAfter;
            },
            30000);
    }

    // Waits until the current state has run and is taking commands: it takes one it
    // does not know.
    void WaitUntilTakingCommands()
    {
        Post(NCycleCommand::RESET_MACHINE);
        // The command stops waiting when the cycle takes it, which a state does only after its own
        // work. The tray can then be read from this thread.
        ASSERT_TRUE(WaitUntil([&] { return !rig.mCycle->GetCommand().IsWaiting(); }));
    }

    // Declared before the rig and so destroyed after it: the cycle is gone before the worker it
    // used.
    TracerTest::WorkerOnSimulatedBoard worker;
    CycleRig rig;
    std::shared_ptr<NManualTickClock> clock;
};

// The same road with simulation off: the worker traces a modelled frame on the simulated board.
// These tests do not move a clock by hand and so allow much longer waits.
class TraceOnBoard : public TraceRoad {
protected:
    TraceOnBoard() : TraceRoad(false) {}
};

} // namespace

// Only the right eye is traced, yet the job ends with both: FINALIZE copies the right outline
// over, marks it 'L' and the job says "B". The counters still show one trace, because copying is
// not tracing.
TEST_F(TraceRoad, ASimulatedOneEyeTraceReachesTheTrayAndFinalizeMirrorsIt)
{
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::RIGHT, NFrameTraceOptions::METAL);
    Begin();
    ASSERT_TRUE(TraceOnTheClock(3));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "TRACE", "FINALIZE"}));
    WaitUntilTakingCommands();

    NJob::NTray& job = rig.mTray;
    EXPECT_TRUE(AllRadiiNear(job.Frame.RightEye.EdgeTrace, 29.0, 1e-6));
    EXPECT_TRUE(AllRadiiNear(job.RightLens.EdgeShape, 29.0, 1e-6));
    EXPECT_TRUE(AllRadiiNear(job.Frame.LeftEye.EdgeTrace, 29.0, 1e-6)) << "the left eye is the mirrored right";
    EXPECT_EQ(job.Frame.LeftEye.EdgeTrace.GetSide(), 'L');
    EXPECT_EQ(job.DO.GetValue(), "B");
    EXPECT_TRUE(job.JobDataReady.GetValue());
    EXPECT_EQ(job.Frame.RightEye.mEdgeStyle.Type.GetId(), 2);
    EXPECT_EQ(job.Frame.Ftyp.GetValue(), 2);
    EXPECT_EQ(job.Frame.Etyp.GetValue(), 1);
    EXPECT_EQ(rig.mStatus->mCurrentEye.GetValue(), NTracerCycleStatus::EYE_BOTH);
    EXPECT_EQ(rig.mMachine.Counter("total_traces"), 1) << "one traced side counts once";
    EXPECT_EQ(rig.mMachine.Counter("Metal Frames"), 1);
    EXPECT_EQ(rig.mMachine.GetTraceCounter(), 1);
    EXPECT_TRUE(rig.mMachine.mPartsUpdate.load()) << "the part updates run again after the trace";

    // FINALIZE takes the stop as the way back to READY, with no question asked of it here.
    Post(NCycleCommand::STOP_PROCESS);
    EXPECT_TRUE(rig.WaitForState("READY"));
}

// Both sides are measured, so the total and the counter of the frame type each rise by two.
TEST_F(TraceRoad, ABothEyeTraceCountsTwiceAndIsNotMirrored)
{
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::BOTH, NFrameTraceOptions::PLASTIC);
    Begin();
    ASSERT_TRUE(TraceOnTheClock(3));
    EXPECT_EQ(rig.History().back(), "FINALIZE");
    WaitUntilTakingCommands();
    EXPECT_EQ(rig.mMachine.Counter("total_traces"), 2);
    EXPECT_EQ(rig.mMachine.Counter("Plastic Frames"), 2);
    EXPECT_EQ(rig.mTray.Frame.Ftyp.GetValue(), 1);
    EXPECT_TRUE(AllRadiiNear(rig.mTray.Frame.LeftEye.EdgeTrace, 29.0, 1e-6));
    // Each lens outline is marked with its own side, which a later resize relies on.
    EXPECT_EQ(rig.mTray.LeftLens.EdgeShape.GetSide(), 'L');
    EXPECT_EQ(rig.mTray.RightLens.EdgeShape.GetSide(), 'R');
}

TEST_F(TraceRoad, ATraceThatMakesAVerificationDueIsStillFinalizedAndTheGateStopsTheNext)
{
    rig.mMachine.mVerifyOnTraceCount = true;
    // With a trigger of 0 the very first trace makes the verifications due.
    rig.mMachine.mTraceCountTrigger = 0;
    rig.mMachine.mVerificationType = 4;
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::RIGHT, NFrameTraceOptions::METAL);
    Begin();
    ASSERT_TRUE(TraceOnTheClock(3));
    EXPECT_EQ(rig.History().back(), "FINALIZE") << "the job just traced can be stored";
    WaitUntilTakingCommands();
    // The counter starts again when the verifications fall due. After the same trace without this
    // preference it stands at 1.
    EXPECT_EQ(rig.mMachine.GetTraceCounter(), 0);
    EXPECT_FALSE(rig.IsDone(VerificationCheckList::FRAME_SIZE));
    EXPECT_FALSE(rig.IsDone(VerificationCheckList::FRAME_AXIS_LEFT));
    EXPECT_TRUE(rig.IsDone(VerificationCheckList::LENS_SIZE));

    Post(NCycleCommand::STOP_PROCESS);
    ASSERT_TRUE(rig.WaitForHistory(4));
    // Kept so that the refused start can be shown to add nothing to the total.
    const int traces = rig.mMachine.Counter("total_traces");
    Post(NCycleCommand::START_PROCESS);
    ASSERT_TRUE(rig.WaitForHistory(6));
    // The fourth entry is the return after the stop. TRACE is entered once more, but its gate asks
    // the operator and leads back to READY without tracing.
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "TRACE", "FINALIZE", "READY", "TRACE", "READY"}));
    EXPECT_EQ(rig.mOperator->Questions(),
              std::vector<std::string>{"Verifications need to be run before tracing is allowed"});
    EXPECT_EQ(rig.mMachine.Counter("total_traces"), traces) << "no second trace";
}

TEST_F(TraceRoad, APendingVerificationDoesNotStopATraceWhenNeitherPreferenceAsksForIt)
{
    // Marked as not done by hand, with the preferences left as the rig has them, so the mark alone
    // is seen to block nothing.
    rig.mStatus->GetVerificationChecks()->MarkVerification(VerificationCheckList::PATTERN_AXIS, false);
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::RIGHT, NFrameTraceOptions::METAL);
    Begin();
    ASSERT_TRUE(TraceOnTheClock(3));
    EXPECT_EQ(rig.History().back(), "FINALIZE");
    EXPECT_TRUE(rig.mOperator->Questions().empty());
}

TEST_F(TraceRoad, AdjustRescalesTheOutlineOncePerEditAndSaveOrAbortComesFirst)
{
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::RIGHT, NFrameTraceOptions::METAL);
    Begin();
    ASSERT_TRUE(TraceOnTheClock(3));
    Post(NCycleCommand::EDIT_PROCESS);
    ASSERT_TRUE(rig.WaitForState("ADJUST"));
    WaitUntilTakingCommands();

    NJob::NShape& lens = rig.mTray.RightLens.EdgeShape;
    EXPECT_TRUE(lens.A.IsEnabled());
    EXPECT_FALSE(lens.ED.IsEnabled());
    // Kept because a new A must stretch the outline in one direction only and leave B where it
    // was.
    const double b = lens.B.GetValue();
    // The operator's edit arrives on an HMI thread.
    std::thread hmi([&] { lens.A.SetValue(60.0); });
    // The values are read right after the join with no further wait: the rescaling is finished by
    // the time SetValue() returns on the operator's thread.
    hmi.join();
    EXPECT_NEAR(lens.A.GetValue(), 60.0, 0.05);
    EXPECT_NEAR(lens.B.GetValue(), b, 0.05) << "only A was asked for";
    // The record holds hundredths, so 60.0 becomes 6000, and the tolerance of 5 is the same 0.05
    // as above.
    EXPECT_NEAR(jobdata.RightEye.Abox, 6000, 5);

    // A page change with an unsaved job is refused and the job page comes back.
    Post(NCycleCommand::SHOW_SCREEN, NTracerCycleState::SCREEN_HOME);
    ASSERT_TRUE(WaitUntil([&] { return !rig.mOperator->Questions().empty(); }));
    EXPECT_EQ(rig.mOperator->Questions().back(), "Save or abort current job before page navigiation is allowed");
    ASSERT_TRUE(WaitUntil([&] { return !rig.mOperator->Screens().empty(); }));
    EXPECT_EQ(rig.mOperator->Screens().back(), 1);
    // Leaving the edit goes back to FINALIZE, where the job still has to be saved or aborted.
    Post(NCycleCommand::FINISH_EDIT);
    ASSERT_TRUE(rig.WaitForState("FINALIZE"));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "TRACE", "FINALIZE", "ADJUST", "FINALIZE"}));
}

TEST_F(TraceRoad, FinalizeSavesAtOnceWhenAutoSendIsSet)
{
    // STORE writes the job where the test can throw it away; it is held at its first
    // question, the job's number, until the tray has been looked at.
    ZandorTest::ScratchDir scratch;
    std::filesystem::create_directory("savedJobs");
    rig.mMachine.mAutoSend = true;
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::LEFT, NFrameTraceOptions::METAL_WRAP);
    Begin();
    // Scripted before the trace begins, since STORE follows FINALIZE with no command from the test
    // and would otherwise ask before the answer is ready.
    rig.mOperator->Script({NCycleMessage::RES_OK, "", true});
    ASSERT_TRUE(TraceOnTheClock(4));
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->IsHolding(); }));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "TRACE", "FINALIZE", "STORE"}));
    EXPECT_EQ(rig.mMachine.Counter("Metal-Wrap Frames"), 1);
    EXPECT_EQ(rig.mTray.Frame.RightEye.EdgeTrace.GetSide(), 'R') << "the left trace copied to the right";
    rig.mOperator->Release();
    // STORE is the fourth entry, so six means that the cycle has left it and gone on. The job's
    // file is looked for only then.
    ASSERT_TRUE(rig.WaitForHistory(6));
    EXPECT_TRUE(std::filesystem::exists("savedJobs/1000.job"));
}

TEST_F(TraceOnBoard, ABoardTraceCopiesTheCorrectedOutlineIntoTheTray)
{
    worker.ModelCircleFrame();
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::BOTH, NFrameTraceOptions::METAL);
    Begin();
    // No clock is installed here, so the test only waits for the board. The worker's output is
    // added to a failure, as it tells how far the trace came.
    Post(NCycleCommand::START_PROCESS);
    ASSERT_TRUE(WaitUntil([&] { return rig.History().size() >= 3; }, 90000)) << worker.Output().Text();
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "TRACE", "FINALIZE"})) << worker.Output().Text();
    WaitUntilTakingCommands();

    NJob::NTray& job = rig.mTray;
    // These points are measured and not computed, hence a tolerance of 0.1 where the simulated
    // trace allowed 1e-6. A circle of radius 25 gives an A of 2 * 25 = 50.
    EXPECT_TRUE(AllRadiiNear(job.Frame.RightEye.EdgeTrace, 25.0, 0.1));
    EXPECT_TRUE(AllRadiiNear(job.Frame.LeftEye.EdgeTrace, 25.0, 0.1));
    EXPECT_NEAR(job.RightLens.EdgeShape.A.GetValue(), 50.0, 0.1);
    EXPECT_NEAR(job.Frame.DBL.GetValue(), 20.01, 0.06);
    EXPECT_EQ(rig.mMachine.Counter("total_traces"), 2);
    EXPECT_EQ(rig.mStatus->mCurrentEye.GetValue(), NTracerCycleStatus::EYE_BOTH);
    // The left outline is the core's left side mirrored in X.
    for (int i : {0, 57, 133, 250}) {
        EXPECT_NEAR(job.Frame.LeftEye.EdgeTrace[i].X.GetValue(), -jobdata.LeftEye.Points[i].X, 1e-4) << i;
    }
}

// The right outline as the live copy left it when the trace moved on to the left eye,
// taken on the cycle's thread as the eye changes.
class RightOutlineAtTheLeftEye : public NObserver {
public:
    // Registers itself for changes of the eye and takes itself off in the destructor. It must
    // therefore be destroyed before the status, which holds when it is a local of the test and the
    // status belongs to the fixture.
    RightOutlineAtTheLeftEye(NTracerCycleStatus& status, NJob::NTray& job) : mStatus(status), mJob(job)
    {
        mStatus.mCurrentEye.AddObserver(this);
    }
    ~RightOutlineAtTheLeftEye() override { mStatus.mCurrentEye.RemoveObserver(this); }

    void UpdateObserver(NObservable*, void*) override
    {
        if (mStatus.mCurrentEye.GetValue() != NTracerCycleStatus::EYE_LEFT) {
            return;
        }
        // The copy is made on the thread that changes the eye, while Radii() is called from the
        // test's thread.
        const std::lock_guard<std::mutex> hold(mLock);
        const NJob::NShape& outline = mJob.Frame.RightEye.EdgeTrace;
        // A second change to the left eye replaces the copy, so the size checked later stays that
        // of one outline.
        mRadii.clear();
        for (int i = 0; i < outline.GetNumPoints(); ++i) {
            mRadii.push_back(outline[i].R.GetValue());
        }
    }
    std::vector<double> Radii() const
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mRadii;
    }

private:
    NTracerCycleStatus& mStatus;
    NJob::NTray& mJob;
    mutable std::mutex mLock;
    std::vector<double> mRadii;
};

// The live window of a side starts at the board's axis offset: with an offset of 50 the
// copy begins at position 250 and, going round, never reaches the positions 110 to 249,
// whose readings come only after their pass (with an offset taken as 0 it reached 199).
TEST_F(TraceOnBoard, TheLiveCopyFollowsTheBoardsAxisOffset)
{
    worker.ModelCircleFrame();
    worker.Board().SetIndexOffset(50);
    // One reading per look at the board: the side takes several passes of the copy.
    worker.Board().SetReadingsPerPoll(1);
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::BOTH, NFrameTraceOptions::METAL);
    RightOutlineAtTheLeftEye right(*rig.mStatus, rig.mTray);
    Begin();
    Post(NCycleCommand::START_PROCESS);
    ASSERT_TRUE(WaitUntil([&] { return rig.History().size() >= 3; }, 90000)) << worker.Output().Text();
    WaitUntilTakingCommands();

    const std::vector<double> radii = right.Radii();
    // Also proves that the change to the left eye was seen, and it keeps the loops below within
    // the copy.
    ASSERT_EQ(radii.size(), static_cast<size_t>(TRACE_POINTS));
    for (int k = 250; k < TRACE_POINTS; ++k) {
        EXPECT_NEAR(radii[k], 25.0, 0.5) << "position " << k;
    }
    // Compared exactly, because a position the live copy never reached still holds its initial
    // 0.0. Positions 0 to 109 are in neither loop.
    for (int k = 110; k < 250; ++k) {
        EXPECT_EQ(radii[k], 0.0) << "position " << k;
    }
}

// Shared by two tests. The table test takes the whole range, negative codes included, while the
// board test narrows the code to one byte and so uses only values from 0 to 255.
struct CoreErrorCase {
    int32_t code;
    const char* text;
};

class TraceCoreErrors : public testing::TestWithParam<CoreErrorCase> {};

// Takes the key for a code and resolves it to text under the state's own class, with CODE filled
// in, without running a trace. A missing or wrong entry in the texts fails here.
TEST_P(TraceCoreErrors, EveryNonZeroCoreCodeIsAnError)
{
    const CoreErrorCase c = GetParam();
    const char* key = TRACE::ErrorKeyOf(c.code);
    ASSERT_NE(key, nullptr);
    ZandorTest::ScratchDir scratch;
    CycleRig rig;
    TRACE state(rig.mStatus, &rig.mMachine);
    NUtils::NWStringVar variables;
    variables.Set("CODE", static_cast<int>(c.code));
    const NUtils::NWException error(NUtils::NWStringID(&state.GetClassID(), key), variables);
    EXPECT_EQ(error.GetStringTranslatedForUI(), c.text);
}

// 55, 4 and 98 have texts of their own. 5 and -3 fall back to the general text, which carries the
// number so that the operator can report it.
INSTANTIATE_TEST_SUITE_P(Codes, TraceCoreErrors,
                         testing::Values(CoreErrorCase{55, "No frame detected."},
                                         CoreErrorCase{4, "Trace eye not part of Trace Object."},
                                         CoreErrorCase{98, "Stylus not positioned properly."},
                                         CoreErrorCase{5, "Tracing failed with error 5."},
                                         CoreErrorCase{-3, "Tracing failed with error -3."}));

TEST(TraceCoreErrorsNone, ZeroIsSuccess)
{
    // The null key is how success is told apart from an error, so no other code may give it.
    EXPECT_EQ(TRACE::ErrorKeyOf(0), nullptr);
}

// A resize of one side, off the centre so that the sign of X shows.
class ResizeSides : public testing::Test {
protected:
    void SetUp() override
    {
        // Pairs each outline in the tray with its record, so both sides start from the same
        // numbers and a difference found later comes from the resize.
        for (auto [eye, record] : {std::pair{&rig.mTray.Frame.RightEye, &jobdata.RightEye},
                                   std::pair{&rig.mTray.Frame.LeftEye, &jobdata.LeftEye}}) {
            for (int i = 0; i < TRACE_POINTS; ++i) {
                const double a = i * TWO_PI / TRACE_POINTS;
                // An ellipse moved 10 to the right: X runs from -15 to 35, which makes a width of
                // 50, and Y from -20 to 20, a height of 40.
                record->Points[i].X = static_cast<float>(10.0 + 25.0 * std::cos(a));
                record->Points[i].Y = static_cast<float>(20.0 * std::sin(a));
                record->Points[i].Z = 0;
                record->Radii[i] = 1;
                // The tray gets a plain circle about the centre, unlike the record. A mean X away
                // from 0 can therefore appear only once a resize has rebuilt the outline from the
                // record.
                eye->EdgeTrace.InsertPoint(NJob::NShape::APPEND, 25.0, NAngle(a), 0.0);
            }
            eye->EdgeTrace.SetSide(eye == &rig.mTray.Frame.LeftEye ? 'L' : 'R');
            // Box sizes are kept as whole hundredths: the width of 50 becomes 5000 and the height
            // of 40 becomes 4000. Sixteen bits hold them up to 327.67.
            record->Abox = static_cast<int16_t>(std::lround(Abox(*record) * 100));
            record->Bbox = static_cast<int16_t>(std::lround(Bbox(*record) * 100));
            record->Circ = static_cast<int16_t>(std::lround(Circ(*record) * 100));
        }
        rig.mTray.RightLens.EdgeShape.UpdateFromFrame();
        rig.mTray.LeftLens.EdgeShape.UpdateFromFrame();
    }

    ZandorTest::ScratchDir scratch;
    CycleRig rig;
};

// Resizes the left side and then the right one to the same height and compares the two. Both
// records lie 10 to the right of the centre, so the outlines may differ only in the sign of X.
TEST_F(ResizeSides, ALeftSideResizeKeepsTheTracesMirror)
{
    ADJUST state(rig.mStatus, &rig.mMachine);
    // Written to the value directly, so that the resize is made by the explicit call below.
    rig.mTray.LeftLens.EdgeShape.B.mValue = 30.0;
    state.HandleResize(&rig.mTray.LeftLens, &rig.mTray.Frame.LeftEye, false, true, false, false);
    EXPECT_NEAR(jobdata.LeftEye.Bbox, 3000, 5);
    // The right side still has its starting height of 40, or 4000 in hundredths.
    EXPECT_NEAR(jobdata.RightEye.Bbox, 4000, 5) << "the right side is left alone";

    rig.mTray.RightLens.EdgeShape.B.mValue = 30.0;
    state.HandleResize(&rig.mTray.RightLens, &rig.mTray.Frame.RightEye, false, true, false, false);
    const double right = MeanX(rig.mTray.Frame.RightEye.EdgeTrace);
    // Makes sure that the outline really lies off the centre; with a mean of 0 the comparison of
    // signs below would prove nothing.
    EXPECT_GT(right, 1.0);
    EXPECT_NEAR(MeanX(rig.mTray.Frame.LeftEye.EdgeTrace), -right, 1e-3) << "the left outline stays mirrored, as traced";
}

// One combination of options and the expected direction. With kind 0, the eyes 0, 1 and 2 give 0,
// 1 and -1. With kind 2 and blankEye 1, the result is 1 if pendingEye is 1 but 0 if it is 0, so
// the option alone does not decide there.
struct CopyCase {
    int kind;
    int frameEye;
    int blankEye;
    uint8_t pendingEye;
    int direction;
};

class FinalizeDirections : public testing::TestWithParam<CopyCase> {};

TEST_P(FinalizeDirections, TheTraceOptionsDecideWhichSideIsCopied)
{
    const CopyCase c = GetParam();
    ZandorTest::ScratchDir scratch;
    CycleRig rig;
    NTraceCycleOptions& options = rig.mStatus->mTraceOptions;
    options.mFrameOrPatternList.GoToID(c.kind);
    options.mFrameOptions.mEyeList.GoToID(c.frameEye);
    options.mBlankOptions.mEyeList.GoToID(c.blankEye);
    // The pending trace's record is shared by the whole program, so each case sets it anew and
    // does not rely on what the last one left.
    tempjobdata.Eyes = c.pendingEye;
    const FINALIZE state(rig.mStatus, &rig.mMachine, true);
    EXPECT_EQ(state.CopyDirection(), c.direction);
}

INSTANTIATE_TEST_SUITE_P(Options, FinalizeDirections,
                         testing::Values(CopyCase{0, 0, 0, 0, 0}, CopyCase{0, 1, 0, 1, 1}, CopyCase{0, 2, 0, 2, -1},
                                         CopyCase{2, 0, 0, 0, 0}, CopyCase{2, 0, 1, 1, 1},
                                         CopyCase{2, 0, 1, 0, 0}));

TEST_F(TraceRoad, AStopDuringATraceReturnsToReady)
{
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::BOTH, NFrameTraceOptions::METAL);
    Begin();
    // The tick clock stands still: the simulated trace runs until it is stopped.
    NTickClock::Install(std::make_shared<NManualTickClock>(1000000000LL));
    Post(NCycleCommand::START_PROCESS);
    ASSERT_TRUE(rig.WaitForState("TRACE"));
    // The part updates are paused once the trace is under way, so the stop below meets a running
    // trace and not one about to start.
    ASSERT_TRUE(WaitUntil([&] { return !rig.mMachine.mPartsUpdate.load(); }));
    EXPECT_TRUE(rig.mStatus->CycleRunning.GetValue()) << "the home page's setup button is disabled during the trace";

    rig.mCycle->Stop();
    ASSERT_TRUE(rig.WaitForState("READY"));
    // A stop leads straight back to READY, with no FINALIZE for a trace that is only half done.
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "TRACE", "READY"}));
    EXPECT_TRUE(WaitUntil([&] { return !rig.mStatus->CycleRunning.GetValue(); }));
    EXPECT_GE(rig.mMachine.mStopCalls.load(), 1);
    EXPECT_NE(rig.mStatus->mCurrentEye.GetValue(), NTracerCycleStatus::EYE_BOTH) << "the trace did not complete";
    EXPECT_TRUE(rig.mOperator->Questions().empty()) << "a plain stop is silent";
}

class BoardTraceErrors : public TraceOnBoard, public testing::WithParamInterface<CoreErrorCase> {};

TEST_P(BoardTraceErrors, ACoreErrorDuringTheTraceIsShownAndLeadsToAReset)
{
    const CoreErrorCase c = GetParam();
    worker.ModelCircleFrame();
    // Planted before the start, so the trace begins normally and the error comes from the board
    // while it runs.
    worker.Board().SetTraceError({static_cast<uint8_t>(c.code), 30, -1});
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::BOTH, NFrameTraceOptions::METAL);
    Begin();
    Post(NCycleCommand::START_PROCESS);
    // Five entries cover the whole way back: the failed trace, the wait for the reset, the reset
    // itself and READY again.
    ASSERT_TRUE(WaitUntil([&] { return rig.History().size() >= 5; }, 90000)) << worker.Output().Text();
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "TRACE", "WAIT_FOR_RESET", "RESET", "READY"}));
    ASSERT_FALSE(rig.mOperator->Questions().empty());
    EXPECT_EQ(rig.mOperator->Questions().front(), c.text) << worker.Output().Text();
    EXPECT_EQ(rig.mMachine.mBackups.load(), 1);
}

// A code the table does not name is an error too, never a success.
INSTANTIATE_TEST_SUITE_P(Codes, BoardTraceErrors,
                         testing::Values(CoreErrorCase{55, "No frame detected."},
                                         CoreErrorCase{5, "Tracing failed with error 5."}));

// The first four fields are the pending trace and the chosen edge, the last four what the job must
// then hold.
struct TrayOptionsCase {
    uint8_t object;
    uint8_t frameType;
    int blankEdge;
    uint8_t eyes;
    int type;
    int ftyp;
    int etyp;
    const char* side;
};

class AssignOptions : public testing::TestWithParam<TrayOptionsCase> {};

TEST_P(AssignOptions, ThePendingTraceSetsTheJobsEdgeTypesAndSides)
{
    const TrayOptionsCase c = GetParam();
    ZandorTest::ScratchDir scratch;
    CycleRig rig;
    NJob::NTray& job = rig.mTray;
    // Values that no proper row expects, so a field that was left untouched can be told from one
    // that was set. The last row relies on this.
    job.Frame.Ftyp.SetValue(9);
    job.Frame.Etyp.SetValue(9);
    job.DO.SetValue("?");
    rig.mStatus->mTraceOptions.mBlankOptions.mPatternTypeList.GoToID(c.blankEdge);
    tempjobdata.TraceObject = c.object;
    tempjobdata.FrameType = c.frameType;
    tempjobdata.Eyes = c.eyes;

    TRACE state(rig.mStatus, &rig.mMachine);
    // Called directly: the assignment needs only the options and the pending record, not a trace
    // that has run.
    state.AssignOptionsToTray();
    EXPECT_EQ(job.Frame.RightEye.mEdgeStyle.Type.GetId(), c.type);
    EXPECT_EQ(job.Frame.LeftEye.mEdgeStyle.Type.GetId(), c.type);
    EXPECT_EQ(job.Frame.Ftyp.GetValue(), c.ftyp);
    EXPECT_EQ(job.Frame.Etyp.GetValue(), c.etyp);
    EXPECT_EQ(job.DO.GetValue(), c.side);
}

// For frames the frame type decides: 1 and 5 give edge type 2, and 6 gives 1. The other objects
// follow the chosen edge, so a pattern gets 2 with edge 1 but 4 with edge 4. The two job codes do
// not simply repeat the edge type: 4 is stored as 3 and 3.
INSTANTIATE_TEST_SUITE_P(
    Table, AssignOptions,
    testing::Values(TrayOptionsCase{OBJECT_FRAME, 1, 1, EYES_RIGHT, 2, 2, 1, "R"},
                    TrayOptionsCase{OBJECT_FRAME, 5, 1, EYES_LEFT, 2, 2, 1, "L"},
                    TrayOptionsCase{OBJECT_FRAME, 6, 1, EYES_BOTH, 1, 1, 1, "B"},
                    TrayOptionsCase{OBJECT_PATTERN, 0, 1, EYES_RIGHT, 2, 2, 1, "R"},
                    TrayOptionsCase{OBJECT_BEVELED_LENS, 0, 2, EYES_RIGHT, 1, 1, 1, "R"},
                    TrayOptionsCase{OBJECT_RIMLESS_LENS, 0, 3, EYES_LEFT, 3, 3, 2, "L"},
                    TrayOptionsCase{OBJECT_PATTERN, 0, 4, EYES_RIGHT, 4, 3, 3, "R"},
                    // Values outside the table change nothing.
                    TrayOptionsCase{OBJECT_FRAME, 3, 1, 7, 0, 9, 9, "?"}));

namespace {

// Where in the trace the program is asked to end: just after it began, or once it
// has gone on to the left eye (five seconds into a simulated trace).
struct TraceExitCase {
    bool simulation;
    bool onTheLeftEye;
};

// The test framework prints a parameter through this operator. It stands in the namespace of its
// type so that it is found there, and a failure then names its case in words.
std::ostream& operator<<(std::ostream& out, const TraceExitCase& c)
{
    return out << (c.simulation ? "simulated, " : "on the board, ") << (c.onTheLeftEye ? "left eye" : "at once");
}

// Asks the program to end as the trace goes on to the left eye, on the cycle's
// thread, at the moment the eye changes: a board trace is over within moments.
class ExitOnTheLeftEye : public NObserver {
public:
    ExitOnTheLeftEye(NTracerCycleStatus& status, NCycle& cycle) : mStatus(status), mCycle(cycle)
    {
        mStatus.mCurrentEye.AddObserver(this);
    }
    ~ExitOnTheLeftEye() override { mStatus.mCurrentEye.RemoveObserver(this); }

    void UpdateObserver(NObservable*, void*) override
    {
        // exchange() returns the old value, so the end is asked for only at the first change to
        // the left eye, even if the eye is reported again.
        if (mStatus.mCurrentEye.GetValue() == NTracerCycleStatus::EYE_LEFT && !mAsked.exchange(true)) {
            mCycle.EndThread();
        }
    }
    bool Asked() const { return mAsked.load(); }

private:
    NTracerCycleStatus& mStatus;
    NCycle& mCycle;
    // Set on the cycle's thread and polled from the test's, hence atomic.
    std::atomic<bool> mAsked{false};
};

class ExitDuringATrace : public TraceRoad, public testing::WithParamInterface<TraceExitCase> {
protected:
    // GetParam() is static, so the case can already be read here, before the base that provides it
    // is constructed.
    ExitDuringATrace() : TraceRoad(GetParam().simulation) {}
};

} // namespace

TEST_P(ExitDuringATrace, StopsTheTraceAndEndsTheCycleInOrder)
{
    const TraceExitCase c = GetParam();
    worker.ModelCircleFrame();
    ChooseFrame(*rig.mStatus, NFrameTraceOptions::BOTH, NFrameTraceOptions::METAL);
    Begin();
    // The simulated trace follows the tick clock, which stands still unless moved.
    const auto manual = std::make_shared<NManualTickClock>(1000000000LL);
    // A board trace keeps the normal clock. Moving the manual one further down then has no effect
    // on it, so both kinds can share the same steps.
    if (c.simulation) {
        NTickClock::Install(manual);
    }
    std::unique_ptr<ExitOnTheLeftEye> onTheLeftEye;
    if (c.onTheLeftEye) {
        // Must exist before the start command, or a quick board trace could change eyes
        // unobserved.
        onTheLeftEye = std::make_unique<ExitOnTheLeftEye>(*rig.mStatus, *rig.mCycle);
    }
    Post(NCycleCommand::START_PROCESS);
    ASSERT_TRUE(rig.WaitForState("TRACE"));
    ASSERT_TRUE(WaitUntil([&] { return !rig.mMachine.mPartsUpdate.load(); }));
    if (onTheLeftEye) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                // The simulated trace needs five seconds to reach the left eye, about 50 polls of
                // 100 ms. A board trace gets there by itself while this waits.
                manual->AdvanceMs(100);
                return onTheLeftEye->Asked();
            },
            60000));
    } else {
        // Enough to be inside the simulated trace, but far short of the left eye.
        manual->AdvanceMs(200);
    }

    // EndThread() runs on another thread because it may not return until the cycle has ended. The
    // test can then limit its wait and step in if the trace does not stop.
    auto ending = std::async(std::launch::async, [&] { rig.mCycle->EndThread(); });
    const bool ended = WaitUntil([&] { return rig.mCycle->HasEnded(); }, 20000);
    if (!ended) {
        // Let a trace that did not stop run out, so that the rig can be taken down.
        manual->AdvanceMs(60000);
    }
    // Waited for before the assertion, which may leave the test while the call is still using the
    // rig.
    ending.wait();
    ASSERT_TRUE(ended) << "the exit waited for the whole trace";
    // No READY follows TRACE, unlike after a plain stop: the exit ends the cycle inside the state.
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "TRACE"}));
    EXPECT_EQ(rig.mCycle->GetLastErrorText(), "") << "an orderly end";
    EXPECT_GE(rig.mMachine.mStopCalls.load(), 1) << "the stop reached the machine";
    EXPECT_NE(rig.mStatus->mCurrentEye.GetValue(), NTracerCycleStatus::EYE_BOTH) << "the trace did not complete";
    EXPECT_EQ(worker.Worker().GetQueueLength(), 0U) << "the worker let go of the trace";
}

// Both kinds of trace at both moments, since the simulated trace waits on the clock and the board
// trace on the worker, and each must notice the exit.
INSTANTIATE_TEST_SUITE_P(Moments, ExitDuringATrace,
                         testing::Values(TraceExitCase{true, false}, TraceExitCase{true, true},
                                         TraceExitCase{false, false}, TraceExitCase{false, true}));
