/*
 * Completes a traced job by mirroring a side traced alone onto the other one, then waits for the
 * operator's decision. ExecuteState asks CopyDirection which side is to be filled and lets
 * CopySide do it on the current job, which must exist by then. GetNextState afterwards leads to
 * STORE, READY or ADJUST, or to STORE without a command when the machine sends finished jobs by
 * itself.
 */
#include "cycle/FINALIZE.h"

#include "cycle/ADJUST.h"
#include "cycle/CycleText.h"
#include "cycle/FINALIZE_Language.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/READY.h"
#include "cycle/STORE.h"
#include "job/NTray.h"
#include "tracer/TraceInterface.h"

#include <cstdio>

void FINALIZE_Language::DefineText()
{
    SetText("OVERWRITE_PRO", "Overwrite existing protected job file?");
    SetText("OVERWRITE", "Overwrite existing job file?");
    SetText("FINALIZE", "Save or abort current job before page navigiation is allowed");
}

namespace NTracerCycleStates {

namespace {

constexpr int NO_COPY = -1;
constexpr int RIGHT_TO_LEFT = 0;
constexpr int LEFT_TO_RIGHT = 1;

} // namespace

FINALIZE::FINALIZE(NTracerCycleStatus* status, NCycleMachine* machine, bool completeJob)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<FINALIZE_Language>()),
      mCompleteJob(completeJob)
{
}

// Frames are decided by their own eye option alone; patterns also depend on the eyes named in the
// trace request.
int FINALIZE::CopyDirection() const
{
    const NTraceCycleOptions& options = mTracerStatus->mTraceOptions;
    const int kind = options.mFrameOrPatternList.GetId();
    if (kind == NTraceCycleOptions::FRAME) {
        switch (options.mFrameOptions.mEyeList.GetId()) {
        case NFrameTraceOptions::RIGHT: return RIGHT_TO_LEFT;
        case NFrameTraceOptions::LEFT: return LEFT_TO_RIGHT;
        default: return NO_COPY;
        }
    }
    if (kind == NTraceCycleOptions::PATTERN) {
        switch (options.mBlankOptions.mEyeList.GetId()) {
        case NBlankTraceOptions::RIGHT: return RIGHT_TO_LEFT;
        case NBlankTraceOptions::LEFT:
            // A left pattern fills the right side unless the request named the right eye:
            // EYES_RIGHT gives 0, other values give 1.
            return TraceInterface::GetRequest().Eyes != TraceInterface::EYES_RIGHT ? LEFT_TO_RIGHT : RIGHT_TO_LEFT;
        default: {
            const uint8_t eyes = TraceInterface::GetRequest().Eyes;
            if (eyes == TraceInterface::EYES_LEFT) {
                return LEFT_TO_RIGHT;
            }
            // With neither single eye chosen nor requested, there is no side to fill.
            return eyes == TraceInterface::EYES_RIGHT ? RIGHT_TO_LEFT : NO_COPY;
        }
        }
    }
    return NO_COPY;
}

void FINALIZE::CopySide(NJob::NEye& from, NJob::NEye& to, NJob::NLens& toLens, char side, const char* note)
{
    std::printf("%s\n", note);
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    // The source is changed too: it is reordered before the copy, so both sides start from the
    // same ordering.
    from.EdgeTrace.NormalizePointsSoAngle0First();
    to = from;
    // TWO_PI / 4 is a quarter turn, 90 degrees, the angle handed to the flip that turns one side's
    // outline into the other's.
    to.EdgeTrace.FlipPoints(NAngle(NAngle::TWO_PI / 4.0));
    // The assignment above copied the source's side as well, so it has to be set again.
    to.EdgeTrace.SetSide(side);
    toLens.EdgeShape.UpdateFromFrame();
    // Going through false gives a change to true even when the job was already marked ready.
    job.JobDataReady.SetValue(false);
    job.JobDataReady.SetValue(true);
}

void FINALIZE::ExecuteState()
{
    // Without completion the job stays as it is: "DO" is not set and no side is copied.
    if (!mCompleteJob) {
        return;
    }
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    job.DO.SetValue("B");
    switch (CopyDirection()) {
    case RIGHT_TO_LEFT:
        CopySide(job.Frame.RightEye, job.Frame.LeftEye, job.LeftLens, 'L', "Copy Right Trace to Left ");
        break;
    case LEFT_TO_RIGHT:
        CopySide(job.Frame.LeftEye, job.Frame.RightEye, job.RightLens, 'R', "Copy Left Trace to Right ");
        break;
    default:
        break;
    }
}

std::unique_ptr<NCycleState> FINALIZE::GetNextState(NCycleCommand* command)
{
    if (!command->IsWaiting()) {
        if (mMachine->IsAutoSendWhenDone()) {
            return std::make_unique<STORE>(mTracerStatus, mMachine, true);
        }
        return nullptr;
    }
    if (RefuseScreenWithUnsavedJob(command, *this)) {
        return nullptr;
    }
    std::unique_ptr<NCycleState> next;
    switch (command->commandId.GetValue()) {
    case NCycleCommand::SAVE_PROCESS:
        next = std::make_unique<STORE>(mTracerStatus, mMachine, true);
        break;
    case NCycleCommand::STOP_PROCESS:
        next = std::make_unique<READY>(mTracerStatus, mMachine, false);
        break;
    case NCycleCommand::EDIT_PROCESS:
        next = std::make_unique<ADJUST>(mTracerStatus, mMachine);
        break;
    default:
        break;
    }
    // A command with no case here is taken as well, so it is dropped and the state goes on
    // waiting.
    command->Take();
    return next;
}

} // namespace NTracerCycleStates
