/*
 * Checks the circumference of a beveled calibration lens by handing one fixed request to the
 * inherited Verify. The state adds no data of its own, just its texts and this request.
 */
#include "cycle/VERIFY_LENS_SIZE.h"

#include "cycle/CycleText.h"
#include "cycle/VERIFY_LENS_SIZE_Language.h"
#include "tracer/TraceInterface.h"

void VERIFY_LENS_SIZE_Language::DefineText()
{
    SetText("RUNNING", "Running Lens Size Verification");
    SetText("LOAD", "Install Calibration Lens");
    SetText("DONE", "Verification Traced Circ:= %DBL_A% Calibrated Circ:= %DBL_B% Deviation:= %DBL_C% Allowed Deviation %DBL_D% Result:= %STRING_A%");
}

namespace NTracerCycleStates {

VERIFY_LENS_SIZE::VERIFY_LENS_SIZE(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic)
    : NVerificationState(status, machine, CycleText::ClassOf<VERIFY_LENS_SIZE_Language>(), automatic)
{
}

void VERIFY_LENS_SIZE::ExecuteState()
{
    // The null stands where the other checks pass a print function, so this one supplies no
    // figures of its own.
    Verify({"LOAD", TraceInterface::EYES_RIGHT, 0, TraceInterface::OBJECT_BEVELED_LENS, TraceInterface::VERIFY_LENS_SIZE, true,
            VerificationCheckList::LENS_SIZE},
           nullptr);
}

} // namespace NTracerCycleStates
