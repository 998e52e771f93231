/*
 * Guides the operator through the flatness run on the rectangular pattern and returns to the
 * calibration menu. ExecuteState asks for the pattern first, then runs the tracer command and
 * reports the end. The keys it passes to Text must match those set in DefineText.
 */
#include "cycle/CALIBRATION_BANDAID.h"

#include "cycle/CALIBRATION_BANDAID_Language.h"
#include "cycle/CALIBRATION_READY.h"
#include "cycle/CycleText.h"
#include "cycle/NTracerCycleStatus.h"
#include "tracer/TraceInterface.h"

void CALIBRATION_BANDAID_Language::DefineText()
{
    SetText("RUNNING", "Running Bandaid Calibration");
    SetText("INSTRUCTION", "Install rectangular calibration pattern.");
    SetText("", "");
    SetText("DONE", "Done analyzing bandaid, outputs to come");
}

namespace NTracerCycleStates {

CALIBRATION_BANDAID::CALIBRATION_BANDAID(NTracerCycleStatus* status, NCycleMachine* machine)
    : NGuidedState(status, machine, CycleText::ClassOf<CALIBRATION_BANDAID_Language>())
{
}

void CALIBRATION_BANDAID::ExecuteState()
{
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    ShowInstruction(Text("INSTRUCTION"));
    ShowNotice(Text("RUNNING"));
    RunTracerCommand(TraceInterface::CALIBRATE_FLATNESS, 2);
    // A failed run leaves by an exception here, so the closing text appears only after a run that
    // succeeded.
    ThrowIfCalibrationFailed();
    ShowInstruction(Text("DONE"));
}

std::unique_ptr<NCycleState> CALIBRATION_BANDAID::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<CALIBRATION_READY>(mTracerStatus, mMachine);
}

} // namespace NTracerCycleStates
