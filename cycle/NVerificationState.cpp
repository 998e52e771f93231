/*
 * Runs one verification from the loading instruction to the shown result. Verify passes the plan's
 * request to the tracer, runs the command, and judges the figures by circumference or by slope.
 * The result decides whether the check is marked done and whether automatic mode goes on, which
 * GetNextState then hands to the menu.
 */
#include "cycle/NVerificationState.h"

#include "cycle/CALIBRATION_VERIFY_READY.h"
#include "cycle/NTracerCycleStatus.h"
#include "tracer/TRACER_COMMAND.h"
#include "tracer/TraceInterface.h"

#include <cstdio>

namespace NTracerCycleStates {

NVerificationState::NVerificationState(NTracerCycleStatus* status, NCycleMachine* machine,
                                       const NUtils::NWClassID& texts, bool automatic)
    : NGuidedState(status, machine, texts), mAutomatic(automatic)
{
}

// The verdict can only worsen the result: a deviation of 0.5 against an allowed 0.25 is a FAIL
// even with verdict 2, and verdict 4 aborts whatever the figures say.
std::string NVerificationState::JudgeCircumference(float deviation, float allowed, uint8_t verdict)
{
    if (verdict == VERDICT_ERROR) {
        return ABORTED;
    }
    if (verdict == VERDICT_FAILED || deviation > allowed) {
        return FAIL;
    }
    return PASS;
}

std::string NVerificationState::JudgeSlope(int32_t slope, int32_t allowed, uint8_t verdict)
{
    if (verdict == VERDICT_ERROR) {
        return ABORTED;
    }
    if (verdict == VERDICT_FAILED || allowed < slope) {
        return FAIL;
    }
    return PASS;
}

void NVerificationState::PrintSlopes(uint8_t verdict)
{
    (void)verdict;
    std::printf("\nTraced Slope:  %5d\nAllowed Slope: %5d\n", TraceInterface::TakeSnapshot().Slope,
                TraceInterface::ReadSetupFigures().AllowedSlope);
}

void NVerificationState::Verify(const Plan& plan, void (*report)(uint8_t verdict))
{
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    ShowInstruction(Text(plan.loadKey));
    // The request must be in place before the command starts, as it tells the run which eye, frame
    // type and object to trace.
    TraceInterface::SetRequest({plan.eye, plan.frameType, plan.object});
    ShowNotice(Text("RUNNING"));
    const uint8_t verdict = RunTracerCommand(plan.command, 2)->mSubMode;
    if (report != nullptr) {
        report(verdict);
    }

    // The command has ended: the figures stay as the run left them.
    const TraceInterface::Snapshot run = TraceInterface::TakeSnapshot();
    NUtils::NWStringVar variables;
    if (plan.circumference) {
        mResult = JudgeCircumference(run.CircDeviation, run.AllowedCircDeviation, verdict);
        variables.Set("DBL_A", static_cast<double>(run.TracedCirc));
        variables.Set("DBL_B", static_cast<double>(run.CalibratedCirc));
        variables.Set("DBL_C", static_cast<double>(run.CircDeviation));
        variables.Set("DBL_D", static_cast<double>(run.AllowedCircDeviation));
    } else {
        // The allowed slope comes from the setup figures, whereas the allowed circumference
        // deviation is part of the run's snapshot.
        const int32_t allowed = TraceInterface::ReadSetupFigures().AllowedSlope;
        mResult = JudgeSlope(run.Slope, allowed, verdict);
        variables.Set("DBL_A", static_cast<int>(run.Slope));
        variables.Set("DBL_B", static_cast<int>(allowed));
    }
    variables.Set("STRING_A", mResult);
    ShowInstruction(Text("DONE", variables));

    VerificationCheckList& checks = *mTracerStatus->GetVerificationChecks();
    if (mResult == PASS) {
        checks.MarkVerification(plan.key, true);
        // Marking comes first, or this check would still count as due. After the last one FirstDue
        // gives -1 and automatic mode ends; a verification started by hand never turns automatic.
        mAutomatic = mAutomatic && checks.FirstDue() >= 0;
    } else {
        mAutomatic = false;
    }
}

std::unique_ptr<NCycleState> NVerificationState::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<CALIBRATION_VERIFY_READY>(mTracerStatus, mMachine, mAutomatic);
}

} // namespace NTracerCycleStates
