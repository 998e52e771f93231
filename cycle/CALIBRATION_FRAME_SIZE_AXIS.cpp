/*
 * Calibrates frame size and axis with the plate, in one tracer run or two. ExecuteState confirms
 * the right and then the left reference diameter, asks for the axis method and passes all three to
 * the core before the first run. With method 0 the operator flips the plate and a second run
 * follows. Only a complete calibration marks the frame checks as verified; a cancelled prompt ends
 * the state early and leads back to the menu.
 */
#include "cycle/CALIBRATION_FRAME_SIZE_AXIS.h"

#include "cycle/CALIBRATION_FRAME_SIZE_AXIS_Language.h"
#include "cycle/CALIBRATION_READY.h"
#include "cycle/CycleText.h"
#include "cycle/NTracerCycleStatus.h"
#include "machine/VerificationCheckList.h"
#include "tracer/TraceInterface.h"

#include <cstdio>
#include <string>

void CALIBRATION_FRAME_SIZE_AXIS_Language::DefineText()
{
    const std::string blanks(32, ' ');
    const std::string tail = "Enter a new diameter if needed, press OK to continue or cancel to quit";
    SetText("RUNNING", "Running Frame Size Axis Calibration");
    SetText("INSTRUCTION_RIGHT", ("Install calibration plate with 'D' hole on Left." + blanks +
                                     "Existing Right Eye Circle Diameter %DBL_A%" + blanks + tail).c_str());
    SetText("INSTRUCTION_LEFT", ("Existing \"D\" Template Diameter %DBL_A%" + blanks + tail).c_str());
    SetText("CAL_AXIS_BOTH", "Calibrate Axis in both orientations?");
    SetText("FLIP", "Flip calibration plate so 'D' hole is in Right Eye position. Then press OK");
    SetText("DONE", "Calibration Completed");
}

namespace NTracerCycleStates {

CALIBRATION_FRAME_SIZE_AXIS::CALIBRATION_FRAME_SIZE_AXIS(NTracerCycleStatus* status, NCycleMachine* machine)
    : NGuidedState(status, machine, CycleText::ClassOf<CALIBRATION_FRAME_SIZE_AXIS_Language>())
{
}

void CALIBRATION_FRAME_SIZE_AXIS::ExecuteState()
{
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    ShowNotice(Text("RUNNING"));
    const double right = TraceInterface::ReadSetupFigures().RightTemplateDiameter;
    // The current diameter is both shown in the text and proposed as the answer. An empty result
    // means that the operator cancelled.
    const std::optional<double> rightDiameter = AskDiameter(Text("INSTRUCTION_RIGHT", Number("DBL_A", right)), right);
    if (!rightDiameter) {
        return;
    }
    // Takes effect before the left prompt, so a cancel there keeps the new right diameter although
    // no run follows.
    TraceInterface::SetReferenceDiameter(TraceInterface::Reference::RIGHT_FRAME, *rightDiameter);
    const double left = TraceInterface::ReadSetupFigures().LeftTemplateDiameter;
    const std::optional<double> leftDiameter = AskDiameter(Text("INSTRUCTION_LEFT", Number("DBL_A", left)), left);
    if (!leftDiameter) {
        return;
    }
    TraceInterface::SetReferenceDiameter(TraceInterface::Reference::LEFT_FRAME, *leftDiameter);
    // 0: the axis in both orientations, with a second run on the flipped plate.
    TraceInterface::SetCalibrationAxis(TraceInterface::CalibrationAxis::FRAME, AskYesNo(Text("CAL_AXIS_BOTH")) ? 0 : 1);

    ShowNotice(Text("RUNNING"));
    RunTracerCommand(TraceInterface::CALIBRATE_FRAME, 2);
    // A failure throws, so the operator is not asked to flip the plate after a bad first run.
    ThrowIfCalibrationFailed();
    // The method is read back from the core: Yes was passed as 0 and leads to the flipped run, No
    // was passed as 1 and skips it.
    if (TraceInterface::ReadSetupFigures().FrameCalMethod == 0) {
        ShowInstruction(Text("FLIP"));
        ShowNotice(Text("RUNNING"));
        RunTracerCommand(TraceInterface::CALIBRATE_FLIPPED, 2);
        ThrowIfCalibrationFailed();
    }
    std::printf("Calibration complete.\n\n");
    ShowInstruction(Text("DONE"));
    // Reached only when the required runs succeeded, since a cancel returns earlier and a failure
    // throws.
    mTracerStatus->GetVerificationChecks()->MarkVerification(VerificationCheckList::ALL_FRAME, true);
}

std::unique_ptr<NCycleState> CALIBRATION_FRAME_SIZE_AXIS::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<CALIBRATION_READY>(mTracerStatus, mMachine);
}

} // namespace NTracerCycleStates
