/*
 * Runs one trace on the worker and copies its readings into the current job while it is in
 * progress. ExecuteState first checks for a due verification, then homes the machine, rebuilds the
 * outlines, settles the options and queues the trace. A simulated trace draws circles by the
 * clock; a real one is followed side by side, right then left, with raw radii shown live and
 * corrected points copied at the end. The worker and this state share the core's records, so the
 * final copy waits until the command is no longer active. mCurrentEye tells the rest of the
 * program which side is in progress.
 */
#include "cycle/TRACE.h"

#include "cycle/CycleText.h"
#include "cycle/FINALIZE.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleStatus.h"
#include "machine/VerificationCheckList.h"
#include "cycle/READY.h"
#include "cycle/TRACE_Language.h"
#include "job/NTray.h"
#include "tracer/TRACER_COMMAND.h"
#include "tracer/TraceInterface.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

// Apart from the verification, trace type and radius texts, these keys are the ones ErrorKeyOf
// returns. %CODE% is filled from the CODE variable that FinishTrace sets.
void TRACE_Language::DefineText()
{
    SetText("ERR_VERIFY_NEEDED", "Verifications need to be run before tracing is allowed");
    SetText("ERR_INVALID_TRACE_EYE", "Trace eye not part of Trace Object.");
    SetText("ERR_RADIAL_CHANGE_LIMIT", "Radial change limit exceeded.");
    SetText("ERR_Z_LIMIT", "Z extension limit exceeded.");
    SetText("ERR_STOP_TRACE", "User stopped trace. Verify stylus is retracted.");
    SetText("ERR_RELE_PROBLEM", "Problem moving between eyes.");
    SetText("ERR_STYLUS_DROPOUT", "Stylus dropout detected.");
    SetText("ERR_TRACE_POINTS", "Insufficient data collected.");
    SetText("ERR_NO_FRAME", "No frame detected.");
    SetText("ERR_NO_PATTERN", "No pattern/lens detected.");
    SetText("ERR_PATTERN_ON_WRONG", "Wrong pattern or bad orientation.");
    SetText("ERR_SETUP_DEFAULTS", "Using default setup values.");
    SetText("ERR_WRONG_CALIB_TEMPLATE", "Wrong calibration template.");
    SetText("ERR_ROTATION_FAULT", "Rotation fault - trace aborted.");
    SetText("ERR_DATA_BUMP", "Data bump at start of trace.");
    SetText("ERR_BIAS_RECALIB", "Recalibrate if biases changed.");
    SetText("ERR_BAD_BEVEL", "Stylus not positioned properly.");
    SetText("ERR_UNKNOWN_TRACE_TYPE", "Unknown trace type");
    SetText("ERR_NO_RADIUS_DATA", "no radius data recorded");
    SetText("ERR_TRACE_FAILED", "Tracing failed with error %CODE%.");
}

namespace {

constexpr double TWO_PI = 6.283185307179586;
// The pause between two passes of a copy loop, in simulation and on the board alike.
constexpr auto COPY_PASS = std::chrono::milliseconds(100);

constexpr int TRACE_POINTS = TraceInterface::POINTS;

// The live copy polls the core's progress and takes, each pass, the raw readings it has
// not yet copied together with the progress they belong to, in one look under the lock
// the worker holds while it acquires one; a corrected side is read in a snapshot, and
// only once the core has announced it (the pause flag, the next eye), after its last
// write to it.
using Progress = TraceInterface::Progress;

// Which positions a pass of a side's live copy takes.
struct LiveWindow {
    // Starts with nothing copied: base and end are equal.
    explicit LiveWindow(int start) : base(start), end(start) {}

    // The first position this pass copies, or -1. After a retrace the window starts
    // again from its base.
    int From(const Progress& progress)
    {
        // Holds back until at least 40 new readings are there. With base 280 and nothing copied, a
        // count of 39 gives -1 and a count of 40 gives 280; the caller then copies up to 320 and
        // the next window is due at a count of 80.
        const int n = progress.Points;
        // The caller stores the new retrace count after the pass, so this branch runs once for
        // each change it sees. With 40 or more readings the whole window is copied again from
        // base; with fewer, the old progress is dropped and the normal rule takes over.
        if (progress.Retraces != lastRetraces) {
            if (n > 39) {
                return base;
            }
            end = base;
            lastCount = 0;
            return -1;
        }
        if (n > lastCount + 39 || (n > base + 395 && n > 0)) {
            return end;
        }
        return -1;
    }

    const int base;
    // Where the next copy begins. Positions run on from base and are not wrapped here; each
    // reading carries its own Index into the outline.
    int end;
    // The reading count at the last copy, not at the last pass, so small gains add up until a
    // window is due.
    int lastCount = 0;
    int lastRetraces = 0;
};

// The first position of a side's live window for the core's axis offset d: (300 - d)
// with the remainder truncated, as the core's own index is taken.
int WindowBase()
{
    // The remainder keeps the sign of 300 - d, so an offset of 310 gives -10 and not a wrapped
    // position.
    return (300 - TraceInterface::ReadProgress().AxisOffset) % TRACE_POINTS;
}

// Brings atan2's range of -pi to pi into 0 to 2 pi. The point (0, -1) gives -1.571 and comes out
// as 4.712.
double AngleOf(double x, double y)
{
    const double angle = std::atan2(y, x);
    return angle < 0.0 ? angle + TWO_PI : angle;
}

// The corrected side into the outline, point by point, by radius and angle.
void CopyPolar(NJob::NShape& outline, const TraceInterface::Side& side)
{
    // Stops at the shorter of the two, so an outline with fewer points is not overrun. A point (3,
    // 4) becomes radius 5 at angle 0.927, and a Z of 250 becomes 2.5.
    for (int i = 0; i < TRACE_POINTS && i < outline.GetNumPoints(); ++i) {
        const TraceInterface::SidePoint point = side.Points[i];
        outline[i].R.SetValue(std::hypot(point.X, point.Y));
        outline[i].A.SetValue(AngleOf(point.X, point.Y));
        outline[i].Z.SetValue(point.Z / 100.0);
    }
}

void UpdateLens(NJob::NLens& lens)
{
    // A lens without a source shape has no frame outline to follow and is left as it is.
    if (lens.EdgeShape.GetSourceShape() != nullptr) {
        lens.EdgeShape.UpdateFromFrame();
    }
}

// A side's record from a synthetic outline, so that a later resize finds its sizes.
// The left record holds X as the core keeps it: mirrored against the job's outline.
void FillRecord(const NJob::NShape& outline, bool left)
{
    // The record keeps what the outline does not reach: a side read from it first.
    const TraceInterface::Snapshot now = TraceInterface::TakeSnapshot();
    // Works on a copy of the whole side, which goes back in one call once all its points are set.
    TraceInterface::Side record = left ? now.Left : now.Right;
    for (int i = 0; i < TRACE_POINTS && i < outline.GetNumPoints(); ++i) {
        const double x = outline[i].X.GetValue();
        record.Points[i].X = static_cast<float>(left ? -x : x);
        record.Points[i].Y = static_cast<float>(outline[i].Y.GetValue());
        record.Points[i].Z = 0;
        // Records hold radii in steps of 1/200 mm, the scale the live copy divides by: 30 mm is
        // stored as 6000. The 16-bit field ends at 65535, about 327 mm.
        record.Radii[i] = static_cast<uint16_t>(std::lround(outline[i].R.GetValue() * 200.0));
    }
    TraceInterface::StoreSimulatedSide(left, record);
}

// Fills positions from up to but not including to, and does nothing when to is not above from. A
// pass without progress therefore changes no point.
void SetCircle(NJob::NShape& outline, int from, int to, double (*angleOf)(int))
{
    for (int i = from; i < to && i < outline.GetNumPoints(); ++i) {
        outline[i].R.SetValue(NTracerCycleStates::TRACE::SIMULATED_RADIUS_MM);
        outline[i].A.SetValue(angleOf(i));
    }
}

double RightAngle(int i)
{
    return i * TWO_PI / TRACE_POINTS;
}

// Runs the opposite way round from RightAngle and passes through 0 at point 200; later points get
// negative angles.
double LeftAngle(int i)
{
    return (200 - i) * TWO_PI / TRACE_POINTS;
}

bool IsOneOf(int value, std::initializer_list<int> allowed)
{
    for (const int candidate : allowed) {
        if (candidate == value) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace NTracerCycleStates {

TRACE::TRACE(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<TRACE_Language>())
{
}

// Undoes the SetPartsUpdate(false) of ExecuteState. Being in the destructor, it also takes effect
// when the state ends by an exception.
TRACE::~TRACE()
{
    mMachine->SetPartsUpdate(true);
}

// Null means the trace succeeded. A code without a text of its own, such as 60, gets
// ERR_TRACE_FAILED, which shows the number.
const char* TRACE::ErrorKeyOf(int32_t code)
{
    switch (code) {
    case 4: return "ERR_INVALID_TRACE_EYE";
    case 40: return "ERR_RADIAL_CHANGE_LIMIT";
    case 41: return "ERR_Z_LIMIT";
    case 51: return "ERR_STOP_TRACE";
    case 52: return "ERR_RELE_PROBLEM";
    case 53: return "ERR_STYLUS_DROPOUT";
    case 54: return "ERR_TRACE_POINTS";
    case 55: return "ERR_NO_FRAME";
    case 56: return "ERR_NO_PATTERN";
    case 57: return "ERR_PATTERN_ON_WRONG";
    case 86: return "ERR_SETUP_DEFAULTS";
    case 88: return "ERR_WRONG_CALIB_TEMPLATE";
    case 90: return "ERR_ROTATION_FAULT";
    case 91: return "ERR_DATA_BUMP";
    case 92: return "ERR_BIAS_RECALIB";
    case 98: return "ERR_BAD_BEVEL";
    case 0: return nullptr;
    default: return "ERR_TRACE_FAILED";
    }
}

// A due verification blocks tracing only if the machine asks for verification on startup or by
// trace count; with both off it is ignored.
bool TRACE::VerificationDue() const
{
    if (mTracerStatus->GetVerificationChecks()->FirstDue() < 0) {
        return false;
    }
    return mMachine->IsVerifyOnStartup() || mMachine->IsVerifyOnTraceCount();
}

void TRACE::ExecuteState()
{
    mMachine->SetPartsUpdate(false);
    if (VerificationDue()) {
        // Remembered for GetNextState. The return below comes before the worker gets any command,
        // so a refused trace moves nothing and leaves the job's outlines as they were.
        mGated = true;
        NCycleMessage message;
        message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        message.text.SetValue(GetTranslatedText("ERR_VERIFY_NEEDED").ToString());
        SendCycleMessage(message);
        return;
    }

    TraceInterface& worker = *TraceInterface::GetInstance();
    worker.ExecuteCommand(std::make_shared<TRACER_COMMAND>(TraceInterface::REBASE_TICK, 0, 0), true);
    std::printf("Send reset command \n");
    worker.ExecuteCommand(std::make_shared<TRACER_COMMAND>(TraceInterface::CLEAR_ERROR_AND_HOME, 0, 0), true);
    std::printf("after send reset command, (trace starting...) \n");

    // The outlines need their full set of points before the trace is queued, because the live copy
    // writes by index and adds none.
    PrepareOutlines();
    TraceInterface::SetTraceSleepTime(mMachine->GetTraceDelay());
    // AssignOptionsToTray reads back the request that ReadTraceOptions stores, so these two calls
    // cannot change places.
    ReadTraceOptions();
    AssignOptionsToTray();

    // An exit that came while the worker prepared would find the trace not yet queued,
    // and the worker clears a stop once the command it was meant for has ended.
    EndIfExitRequested();
    const auto trace = std::make_shared<TRACER_COMMAND>(TraceInterface::TRACE, 2, 0);
    // Passes false, unlike the two commands above: the trace has to run while this thread follows
    // it, and IsCommandActive tells when it is over.
    worker.ExecuteCommand(trace, false);
    if (mMachine->IsSimulation()) {
        SimMonitor(trace);
    } else {
        FollowBoardTrace(worker, trace);
    }
    // After a stop the eye stays at the side where the trace was broken off.
    if (!mTracerStatus->IsStopRequested()) {
        mTracerStatus->mCurrentEye.SetValue(NTracerCycleStatus::EYE_BOTH);
    }
}

// JobDataReady is false while the outlines are emptied and refilled, and true again once they are
// complete.
void TRACE::PrepareOutlines()
{
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    job.Frame.RightEye.EdgeTrace.ClearPoints();
    job.Frame.LeftEye.EdgeTrace.ClearPoints();
    job.JobDataReady.SetValue(false);
    TraceInterface::ClearPointCount();
    job.RightLens.EdgeShape.ClearPoints();
    job.LeftLens.EdgeShape.ClearPoints();
    for (auto [outline, side] : {std::pair{&job.Frame.RightEye.EdgeTrace, 'R'}, std::pair{&job.Frame.LeftEye.EdgeTrace, 'L'}}) {
        for (int i = 0; i < TRACE_POINTS; ++i) {
            // Radius 0 stands for a point not traced yet. The even angles matter: the live copy of
            // the right side sets radii alone and relies on them.
            outline->InsertPoint(NJob::NShape::APPEND, 0.0, NAngle(RightAngle(i)), 0.0);
        }
        // A lens outline takes its side letter from the trace it follows; a left lens
        // marked "R" would be resized on the right side's record.
        outline->SetSide(side);
    }
    UpdateLens(job.RightLens);
    UpdateLens(job.LeftLens);
    job.JobDataReady.SetValue(true);
}

// Starts from the request already in force, so an id outside the accepted lists leaves the earlier
// value standing. The members are filled from the stored request, not from the menu, and so agree
// with what the core is asked to do.
void TRACE::ReadTraceOptions()
{
    NTraceCycleOptions& options = mTracerStatus->mTraceOptions;
    const int kind = options.mFrameOrPatternList.GetId();
    TraceInterface::Request request = TraceInterface::GetRequest();
    if (kind == NTraceCycleOptions::FRAME) {
        request.TraceObject = TraceInterface::OBJECT_FRAME;
        const int frameType = options.mFrameOptions.mFrameTypeList.GetId();
        if (IsOneOf(frameType, {1, 2, 5, 6})) {
            request.FrameType = static_cast<uint8_t>(frameType);
        }
        const int eye = options.mFrameOptions.mEyeList.GetId();
        if (IsOneOf(eye, {0, 1, 2})) {
            request.Eyes = static_cast<uint8_t>(eye);
        }
        TraceInterface::SetRequest(request);
        mEyeChoice = request.Eyes;
        mFrameType = request.FrameType;
        // 0 marks a frame for IncCounters; a pattern or lens keeps its object id there.
        mTraceObject = 0;
        return;
    }
    if (kind == NTraceCycleOptions::PATTERN) {
        const int object = options.mBlankOptions.mObjectList.GetId();
        // Frame type and object change together or not at all. The eye list below has no value 2,
        // so a pattern menu cannot choose both eyes.
        if (IsOneOf(object, {1, 2, 5})) {
            request.FrameType = 0;
            request.TraceObject = static_cast<uint8_t>(object);
        }
        const int eye = options.mBlankOptions.mEyeList.GetId();
        if (IsOneOf(eye, {0, 1})) {
            request.Eyes = static_cast<uint8_t>(eye);
        }
        TraceInterface::SetRequest(request);
        mEyeChoice = request.Eyes;
        mFrameType = request.FrameType;
        mTraceObject = request.TraceObject;
        return;
    }
    throw NUtils::NWException(this, "ERR_UNKNOWN_TRACE_TYPE");
}

void TRACE::AssignOptionsToTray()
{
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    // A type of 0 means no match, and the tray then keeps its edge style, Ftyp and Etyp. Frame
    // types 1 and 5 both give 2, 2, 1; types 2 and 6 both give 1, 1, 1.
    int type = 0;
    int ftyp = 0;
    int etyp = 0;
    const TraceInterface::Request request = TraceInterface::GetRequest();
    if (request.TraceObject == TraceInterface::OBJECT_FRAME) {
        if (IsOneOf(request.FrameType, {1, 5})) {
            type = 2, ftyp = 2, etyp = 1;
        } else if (IsOneOf(request.FrameType, {2, 6})) {
            type = 1, ftyp = 1, etyp = 1;
        }
    } else {
        switch (mTracerStatus->mTraceOptions.mBlankOptions.mPatternTypeList.GetId()) {
        case 1: type = 2, ftyp = 2, etyp = 1; break;
        case 2: type = 1, ftyp = 1, etyp = 1; break;
        case 3: type = 3, ftyp = 3, etyp = 2; break;
        case 4: type = 4, ftyp = 3, etyp = 3; break;
        default: break;
        }
    }
    if (type != 0) {
        job.Frame.RightEye.mEdgeStyle.Type.GoToID(type);
        job.Frame.LeftEye.mEdgeStyle.Type.GoToID(type);
        job.Frame.Ftyp.SetValue(ftyp);
        job.Frame.Etyp.SetValue(etyp);
    }
    static const char* const sides[] = {"R", "L", "B"};
    // Eyes serves as the index into the three letters: 0 gives R, 1 gives L and 2 gives B. The
    // test keeps a larger value from reading past the array.
    if (request.Eyes <= 2) {
        job.DO.SetValue(sides[request.Eyes]);
    }
}

// Called once for each traced side, so a trace of both eyes adds two to the totals.
void TRACE::IncCounters()
{
    mMachine->IncrementMachineCounter("total_traces");
    mMachine->SetTraceCounter(mMachine->GetTraceCounter() + 1);
    const char* counter = nullptr;
    if (mTraceObject == 0) {
        switch (mFrameType) {
        case 1: counter = "Metal Frames"; break;
        case 2: counter = "Plastic Frames"; break;
        case 5: counter = "Metal-Wrap Frames"; break;
        case 6: counter = "Plastic-Wrap Frames"; break;
        default: break;
        }
    } else {
        switch (mTraceObject) {
        case 1: counter = "Beveled Lenses"; break;
        case 2: counter = "Patterns"; break;
        case 5: counter = "Rimless Lenses"; break;
        default: break;
        }
    }
    if (counter != nullptr) {
        mMachine->IncrementGenericCounter(counter);
    }
    // The counter must pass the trigger, not just reach it: with a trigger of 10, the tenth side
    // returns here and the eleventh goes on.
    if (!mMachine->IsVerifyOnTraceCount() || mMachine->GetTraceCountTrigger() >= mMachine->GetTraceCounter()) {
        return;
    }
    // Counting starts again from 0, and the checks of the chosen verification type are marked as
    // not done. VerificationDue looks at them when the next trace starts.
    mMachine->SetTraceCounter(0);
    mTracerStatus->GetVerificationChecks()->MarkByVerificationType(mMachine->GetVerificationType(), false);
}

// Elapsed time alone drives the drawing, first right, then left. A side that is not traced gets a
// length of 0 ms and is passed over. The right side is drawn while mCurrentEye is EYE_RIGHT, which
// this method expects on entry and does not set.
void TRACE::SimMonitor(const std::shared_ptr<TRACER_COMMAND>& trace)
{
    TraceInterface& worker = *TraceInterface::GetInstance();
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    const int64_t right = TracesRight() ? SIMULATED_SIDE_MS : 0;
    const int64_t left = TracesLeft() ? SIMULATED_SIDE_MS : 0;
    const int64_t start = NThread::GetTickMs();
    int rightCount = 0;
    int leftCount = 0;
    bool leftPrinted = false;
    NIntParam& eye = mTracerStatus->mCurrentEye;
    for (;;) {
        const bool active = worker.IsCommandActive(trace);
        // In simulation the drawing goes on after the worker has finished its command. An
        // interruption ends the loop here, but not before the worker has let go.
        if (!active && !(mMachine->IsSimulation() && !IsInterrupted())) {
            break;
        }
        const int64_t elapsed = NThread::GetTickMs() - start;
        if (eye.GetValue() == NTracerCycleStatus::EYE_RIGHT && TracesRight()) {
            // The share of the side's time that has passed, as a number of points: half the time
            // gives half the points. The limit holds when a pass comes late.
            const int k = std::min(static_cast<int>(TRACE_POINTS * elapsed / SIMULATED_SIDE_MS), TRACE_POINTS);
            SetCircle(job.Frame.RightEye.EdgeTrace, rightCount, k, RightAngle);
            SetCircle(job.RightLens.EdgeShape, rightCount, k, RightAngle);
            // Recalculating is left out for passes that add 40 points or fewer; the full
            // recalculation after the loop covers them.
            if (k - rightCount > 40) {
                job.RightLens.EdgeShape.Recalculate();
            }
            rightCount = std::max(rightCount, k);
        }
        if (eye.GetValue() == NTracerCycleStatus::EYE_LEFT && TracesLeft()) {
            if (!leftPrinted) {
                std::printf("Left\n");
                leftPrinted = true;
            }
            // The left side's clock starts when the right side's time is over. Until then the
            // difference is negative, and the lower limit turns it into 0 points.
            const int k =
                std::max(0, std::min(static_cast<int>(TRACE_POINTS * (elapsed - right) / SIMULATED_SIDE_MS), TRACE_POINTS));
            SetCircle(job.Frame.LeftEye.EdgeTrace, leftCount, k, LeftAngle);
            SetCircle(job.LeftLens.EdgeShape, leftCount, k, LeftAngle);
            if (k - leftCount > 40) {
                job.LeftLens.EdgeShape.Recalculate();
            }
            leftCount = std::max(leftCount, k);
        }
        // Comes after the drawing, so the last points of the right side are set before the eye
        // changes. The eye moves on even if the right side was not traced.
        if (elapsed > right && eye.GetValue() == NTracerCycleStatus::EYE_RIGHT) {
            // A side is counted only when it was traced.
            if (TracesRight()) {
                IncCounters();
            }
            eye.SetValue(NTracerCycleStatus::EYE_LEFT);
        }
        // A trace of the right eye alone can pass through both blocks in one pass, since left is
        // then 0: the eye goes to left and at once to both.
        if (elapsed > right + left) {
            if (TracesLeft()) {
                IncCounters();
            }
            eye.SetValue(NTracerCycleStatus::EYE_BOTH);
            break;
        }
        std::this_thread::sleep_for(COPY_PASS);
    }
    // The worker has let go of the stopped trace: the program may end.
    EndIfExitRequested();
    std::printf("Final Copy\n");
    // All four outlines become full circles, whichever sides were traced. The left ones lose their
    // reversed angles here and end with the same angles as the right ones.
    for (NJob::NShape* outline : {&job.Frame.RightEye.EdgeTrace, &job.Frame.LeftEye.EdgeTrace,
                                  &job.RightLens.EdgeShape, &job.LeftLens.EdgeShape}) {
        SetCircle(*outline, 0, TRACE_POINTS, RightAngle);
    }
    // Uses the finished circles, so the records hold complete sides even if the loop ended early.
    FillRecord(job.RightLens.EdgeShape, false);
    FillRecord(job.LeftLens.EdgeShape, true);
    job.RightLens.EdgeShape.Recalculate(true);
    job.LeftLens.EdgeShape.Recalculate(true);
}

// Follows the right side, then the left, then waits for the worker. Errors of the core are judged
// in FinishTrace; an exception from the worker is passed on here.
void TRACE::FollowBoardTrace(TraceInterface& worker, const std::shared_ptr<TRACER_COMMAND>& trace)
{
    // The retrace count must start from 0, because a new LiveWindow takes 0 as the count it last
    // saw.
    TraceInterface::ClearErrorAndRetraces();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    mTracerStatus->mCurrentEye.SetValue(NTracerCycleStatus::EYE_RIGHT);
    FollowRightSide(worker, trace);
    const TraceInterface::Snapshot afterRight = TraceInterface::TakeSnapshot();
    // The curve is taken here only without an error and with SleepTimeSec at 0. FollowRightSide
    // also sets it, from the snapshot it takes when it sees the pause.
    if (afterRight.Error == 0 && afterRight.SleepTimeSec == 0) {
        mTracerStatus->mCurrentJob->Frame.RightEye.Curve.SetValue(afterRight.Right.Diopter);
    }
    // Sides are counted before the failure and stop checks below, so a trace that ends badly is
    // counted too.
    if (TracesRight()) {
        IncCounters();
    }
    mTracerStatus->mCurrentEye.SetValue(NTracerCycleStatus::EYE_LEFT);
    FollowLeftSide(worker, trace);
    if (TracesLeft()) {
        IncCounters();
    }

    // The final copy waits until the worker has let go of the trace: from then on the
    // core's records are the cycle's to read.
    while (worker.IsCommandActive(trace)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A trace the exit stopped is neither a failure nor a result.
    EndIfExitRequested();
    // The worker's exception is thrown again on this thread, ahead of the stop check: a failed
    // command is reported even if a stop was also requested.
    if (trace->HasFailed()) {
        throw trace->GetError();
    }
    // A stopped trace gets no final copy; the job keeps what the live copy had written.
    if (!mTracerStatus->IsStopRequested()) {
        FinishTrace();
    }
}

void TRACE::FollowRightSide(TraceInterface& worker, const std::shared_ptr<TRACER_COMMAND>& trace)
{
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    NJob::NShape& outline = job.Frame.RightEye.EdgeTrace;
    // Waits for the first reading. The second condition ends the wait if the command finishes
    // without acquiring anything.
    while (!TraceInterface::ReadProgress().Acquiring && worker.IsCommandActive(trace)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    LiveWindow window(WindowBase());
    bool pauseCopied = false;
    // The core's change of eye ends this loop, as does the end of the command, so a trace that
    // breaks off on the right side does not hang here.
    while (worker.IsCommandActive(trace) && TraceInterface::ReadProgress().Eye == 0) {
        const Progress progress = TraceInterface::ReadProgress();
        const int n = progress.Points;
        const int from = window.From(progress);
        // Skips an empty range, which a window could otherwise ask for when the count has not
        // moved past its start.
        if (from >= 0 && window.base + n > from) {
            const TraceInterface::LiveCopy live =
                TraceInterface::ReadLive(false, TraceInterface::Order::FORWARD, from, window.base + n);
            for (const TraceInterface::LiveReading& reading : live.Readings) {
                // A radius of 0 is no reading and must not wipe out a point. The eye is checked
                // again because the core may have moved to the left side since the progress was
                // read. A raw value of 5000 is shown as 25 mm.
                if (reading.Radius != 0 && live.Eye == 0) {
                    outline[reading.Index].R.SetValue(reading.Radius / 200.0);
                }
            }
            window.end = window.base + n;
            if (TracesRight()) {
                UpdateLens(job.RightLens);
            }
            window.lastCount = n;
        }
        // Done once for the side: the corrected points replace the raw ones, with their angles,
        // and the curve comes from the same snapshot.
        if (progress.Pause && !pauseCopied && progress.Error == 0) {
            pauseCopied = true;
            const TraceInterface::Snapshot paused = TraceInterface::TakeSnapshot();
            CopyPolar(outline, paused.Right);
            job.Frame.RightEye.Curve.SetValue(paused.Right.Diopter);
            UpdateLens(job.RightLens);
        }
        // Has to follow the call to From, which compares against the count of the pass before.
        window.lastRetraces = progress.Retraces;
        std::this_thread::sleep_for(COPY_PASS);
    }
}

// Works like FollowRightSide but mirrors the points, has no pause copy, and afterwards fetches the
// readings the last window left over.
void TRACE::FollowLeftSide(TraceInterface& worker, const std::shared_ptr<TRACER_COMMAND>& trace)
{
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    NJob::NShape& outline = job.Frame.LeftEye.EdgeTrace;
    while (!TraceInterface::ReadProgress().Acquiring && worker.IsCommandActive(trace)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool blank = IsOneOf(TraceInterface::GetRequest().TraceObject, {1, 2, 5});
    LiveWindow window(WindowBase());
    // Declared outside the loop because the remaining copy after it needs the last count seen.
    int n = 0;
    const auto copy = [&](int from, int to, TraceInterface::Order order) {
        const TraceInterface::LiveCopy live = TraceInterface::ReadLive(true, order, from, to);
        for (const TraceInterface::LiveReading& reading : live.Readings) {
            if (reading.Radius != 0 && live.Eye == 1) {
                NJob::NShapePoint& point = outline[reading.Index];
                // The radius is set before X is turned round, so that the mirroring applies to the
                // new reading.
                point.R.SetValue(reading.Radius / 200.0);
                // The left eye is shown mirrored, as the operator sees it.
                point.X.SetValue(-point.X.GetValue());
            }
        }
    };
    while (worker.IsCommandActive(trace) && TraceInterface::ReadProgress().Eye == 1) {
        const Progress progress = TraceInterface::ReadProgress();
        n = progress.Points;
        const int from = window.From(progress);
        if (from >= 0 && window.base + n > from) {
            copy(from, window.base + n, blank ? TraceInterface::Order::MIRRORED : TraceInterface::Order::FORWARD);
            window.end = window.base + n;
            // Without at least one copied window, the curve and the remaining readings are not
            // taken after the loop.
            mLeftWindowCopied = true;
            if (TracesLeft()) {
                UpdateLens(job.LeftLens);
            }
            window.lastCount = n;
        }
        window.lastRetraces = progress.Retraces;
        std::this_thread::sleep_for(COPY_PASS);
    }
    const TraceInterface::Snapshot afterLeft = TraceInterface::TakeSnapshot();
    // The loop leaves a remainder when fewer than 40 readings follow its last copy. If that copy
    // was at a count of 360 and the side ended at 390, the last 30 are fetched here.
    if (afterLeft.Error == 0 && mLeftWindowCopied) {
        std::printf("Finish Copying Raw Trace from %d to %d\n", window.end, window.base + n);
        job.Frame.LeftEye.Curve.SetValue(afterLeft.Left.Diopter);
        // With nothing left over, the lens already matches its frame outline and needs no update.
        const bool moves = window.base + n > window.end;
        copy(window.end, window.base + n, TraceInterface::Order::FORWARD);
        if (TracesLeft() && moves) {
            UpdateLens(job.LeftLens);
        }
    }
}

// Replaces the live picture with the corrected sides from one snapshot. A nonzero code throws
// before the job is touched, so the corrected points of a failed trace do not reach it.
void TRACE::FinishTrace()
{
    // The worker has let go of the trace: the core's records stay as they are now.
    const TraceInterface::Snapshot result = TraceInterface::TakeSnapshot();
    const int32_t code = result.Error;
    std::printf("Tracing finished, with error %d\n", code);
    if (const char* key = ErrorKeyOf(code)) {
        NUtils::NWStringVar variables;
        variables.Set("CODE", static_cast<int>(code));
        throw NUtils::NWException(NUtils::NWStringID(&GetClassID(), key), variables);
    }
    const auto started = std::chrono::steady_clock::now();
    std::printf("Copying corrected trace into the job\n");
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    int set = 0;
    const auto copySide = [&](NJob::NShape& outline, const TraceInterface::Side& side, bool mirror) {
        for (int i = 0; i < TRACE_POINTS; ++i) {
            // A zero radius means a gap in the side, and the copy ends with an error. Points
            // copied before the gap stay in the outline, and a gap on the left comes after the
            // right side is complete.
            if (side.Radii[i] == 0) {
                throw NUtils::NWException(this, "ERR_NO_RADIUS_DATA");
            }
            const double x = side.Points[i].X;
            // The core's left record is mirrored against the job, so X changes sign: 12.5 becomes
            // -12.5. FillRecord does the reverse when it writes a simulated side.
            outline[i].SetXY(mirror ? -x : x, side.Points[i].Y);
            outline[i].Z.SetValue(side.Points[i].Z / 100.0);
            ++set;
        }
    };
    if (TracesRight()) {
        copySide(job.Frame.RightEye.EdgeTrace, result.Right, false);
    }
    if (TracesLeft()) {
        copySide(job.Frame.LeftEye.EdgeTrace, result.Left, true);
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    std::printf("Number non zero R poins = %d after %lld\n", set, static_cast<long long>(took));
    // set stays 0 when neither side was to be traced; the lenses and the ready mark are then left
    // alone.
    if (set > 0) {
        if (TracesRight()) {
            UpdateLens(job.RightLens);
        }
        if (TracesLeft()) {
            UpdateLens(job.LeftLens);
        }
        // PrepareOutlines left the mark true, so it goes through false to make the new data show
        // up as a change.
        job.JobDataReady.SetValue(false);
        job.JobDataReady.SetValue(true);
    }
    // The core gives hundredths: 1850 becomes 18.5. A result of 0 leaves the DBL unset, and STORE
    // asks the operator for it.
    job.Frame.DBL.SetValue(result.DBL / 100.0);
}

// The gate is tested first, then the stop. A trace that is neither refused nor stopped goes to
// FINALIZE.
std::unique_ptr<NCycleState> TRACE::GetNextState(NCycleCommand* command)
{
    (void)command;
    // Only a trace the gate refused goes to the verification menu: a trace that made a
    // verification due is finished and can be stored, and the gate stops the next one.
    if (mGated) {
        std::unique_ptr<NCycleState> menu =
            mTracerStatus->GetStateCatalog().Make("CALIBRATION_VERIFY_READY", mTracerStatus, mMachine, "", true);
        // If the catalog has no such menu, the cycle falls back to READY instead of returning an
        // empty state.
        if (menu) {
            return menu;
        }
        return std::make_unique<READY>(mTracerStatus, mMachine, false);
    }
    if (mTracerStatus->IsStopRequested()) {
        return std::make_unique<READY>(mTracerStatus, mMachine, false);
    }
    return std::make_unique<FINALIZE>(mTracerStatus, mMachine, true);
}

} // namespace NTracerCycleStates
