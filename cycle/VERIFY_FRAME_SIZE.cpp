/*
 * Checks a traced circumference against the calibrated one in the plate's right eye. ExecuteState
 * describes the run to the inherited Verify and gives it PrintFigures as a callback, which writes
 * the result and the calibration record to standard output. The callback is a plain function
 * without access to the state object, so it reads its figures through TraceInterface.
 */
#include "cycle/VERIFY_FRAME_SIZE.h"

#include "cycle/CycleText.h"
#include "cycle/VERIFY_FRAME_SIZE_Language.h"
#include "tracer/TraceInterface.h"

#include <cstdio>

void VERIFY_FRAME_SIZE_Language::DefineText()
{
    SetText("RUNNING", "Running Frame Size Verification");
    SetText("LOAD", "Install calibration plate with 'D' hole on Left.");
    SetText("DONE", "Verification Traced Circ:= %DBL_A% Calibrated Circ:= %DBL_B% Deviation:= %DBL_C% Allowed Deviation %DBL_D% Result:= %STRING_A%");
}

namespace NTracerCycleStates {

namespace {

// The calibration the run was judged against, and the run's figures.
void PrintFigures(uint8_t verdict)
{
    (void)verdict;
    // Taken once, so the four circumference figures below come from one copy of the run; the
    // diameters and offsets come from the setup record instead.
    const TraceInterface::Snapshot run = TraceInterface::TakeSnapshot();
    const TraceInterface::SetupFigures record = TraceInterface::ReadSetupFigures();
    std::printf("Ending Right Diameter (mm): %f\n", static_cast<double>(record.RightTemplateDiameter));
    std::printf("Ending Left Diameter (mm): %f\n", static_cast<double>(record.LeftTemplateDiameter));
    std::printf("Ending Theta Right Eye Axis Offset (cnts): %d\n", record.RightEyeAxisOff);
    std::printf("Ending Theta Left Eye Axis Offset (cnts): %d\n", record.LeftEyeAxisOff);
    std::printf("Ending R Offset (cnts): %d\n", record.SizeOff1);
    std::printf("Ending Z Offset (cnts): %d\n", record.SizeOff2);
    std::printf("Traced Circumference:      %4.2f\n", static_cast<double>(run.TracedCirc));
    std::printf("Calibration Circumference: %4.2f\n", static_cast<double>(run.CalibratedCirc));
    std::printf("Circumference Deviation:   %4.2f\n", static_cast<double>(run.CircDeviation));
    std::printf("Allowed Deviation:         %4.2f\n", static_cast<double>(run.AllowedCircDeviation));
}

} // namespace

VERIFY_FRAME_SIZE::VERIFY_FRAME_SIZE(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic)
    : NVerificationState(status, machine, CycleText::ClassOf<VERIFY_FRAME_SIZE_Language>(), automatic)
{
}

void VERIFY_FRAME_SIZE::ExecuteState()
{
    // LOAD asks for the 'D' hole on the left because the right eye is the one traced here. The
    // flag is true in the size checks and false in the axis checks.
    Verify({"LOAD", TraceInterface::EYES_RIGHT, 1, TraceInterface::OBJECT_FRAME, TraceInterface::VERIFY_FRAME_SIZE, true,
            VerificationCheckList::FRAME_SIZE},
           &PrintFigures);
}

} // namespace NTracerCycleStates
