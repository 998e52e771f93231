/*
 * Checks the axis with a pointed pattern, judged by slope rather than circumference. ExecuteState
 * passes a fixed request to the inherited Verify, with the base's PrintSlopes as the callback.
 */
#include "cycle/VERIFY_PATTERN_AXIS.h"

#include "cycle/CycleText.h"
#include "cycle/VERIFY_PATTERN_AXIS_Language.h"
#include "tracer/TraceInterface.h"

void VERIFY_PATTERN_AXIS_Language::DefineText()
{
    SetText("RUNNING", "Running Pattern Size Verification");
    SetText("LOAD", "Install calibration pattern with point facing Right.");
    SetText("DONE", "Verification Traced Slope:= %DBL_A% Allowed Slope:= %DBL_B% Result:= %STRING_A%");
}

namespace NTracerCycleStates {

VERIFY_PATTERN_AXIS::VERIFY_PATTERN_AXIS(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic)
    : NVerificationState(status, machine, CycleText::ClassOf<VERIFY_PATTERN_AXIS_Language>(), automatic)
{
}

void VERIFY_PATTERN_AXIS::ExecuteState()
{
    // The key LOAD must exist in DefineText above. The false flag and PrintSlopes match the frame
    // axis check.
    Verify({"LOAD", TraceInterface::EYES_RIGHT, 0, TraceInterface::OBJECT_PATTERN, TraceInterface::VERIFY_PATTERN_AXIS, false,
            VerificationCheckList::PATTERN_AXIS},
           &NVerificationState::PrintSlopes);
}

} // namespace NTracerCycleStates
