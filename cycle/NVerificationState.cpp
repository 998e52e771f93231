#include "cycle/NVerificationState.h"

#include "cycle/CALIBRATION_VERIFY_READY.h"
#include "cycle/NTracerCycleStatus.h"
#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/TRACER_COMMAND.h"
#include "tracer/TracerRecords.h"

#include <cstdio>

namespace NTracerCycleStates {

NVerificationState::NVerificationState(NTracerCycleStatus* status, NCycleMachine* machine,
                                       const NUtils::NWClassID& texts, bool automatic)
    : NGuidedState(status, machine, texts), mAutomatic(automatic)
{
}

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
    std::printf("\nTraced Slope:  %5d\nAllowed Slope: %5d\n", gIcount, setup.AllowedSlope);
}

void NVerificationState::Verify(const Plan& plan, void (*report)(uint8_t verdict))
{
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    ShowInstruction(Text(plan.loadKey));
    tempjobdata.Eyes = plan.eye;
    tempjobdata.FrameType = plan.frameType;
    tempjobdata.TraceObject = plan.object;
    ShowNotice(Text("RUNNING"));
    const uint8_t verdict = RunTracerCommand(plan.command, 2)->mSubMode;
    if (report != nullptr) {
        report(verdict);
    }

    NUtils::NWStringVar variables;
    if (plan.circumference) {
        mResult = JudgeCircumference(gCircdev, gAllowedCircDev, verdict);
        variables.Set("DBL_A", static_cast<double>(gTcirc));
        variables.Set("DBL_B", static_cast<double>(gCcirc));
        variables.Set("DBL_C", static_cast<double>(gCircdev));
        variables.Set("DBL_D", static_cast<double>(gAllowedCircDev));
    } else {
        mResult = JudgeSlope(gIcount, setup.AllowedSlope, verdict);
        variables.Set("DBL_A", static_cast<int>(gIcount));
        variables.Set("DBL_B", static_cast<int>(setup.AllowedSlope));
    }
    variables.Set("STRING_A", mResult);
    ShowInstruction(Text("DONE", variables));

    VerificationCheckList& checks = *mTracerStatus->GetVerificationChecks();
    if (mResult == PASS) {
        checks.MarkVerification(plan.key, true);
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
