/*
 * Calibrates the pattern size, and the axis too if the operator wants it. The answer to the first
 * question is set in the core and read back, and it decides which pattern the next prompt asks
 * for. The confirmed diameter becomes the reference for the single tracer run. Success marks the
 * pattern checks as verified; both success and cancel lead back to the calibration menu.
 */
#include "cycle/CALIBRATION_PATTERN_SIZE_AXIS.h"

#include "cycle/CALIBRATION_PATTERN_SIZE_AXIS_Language.h"
#include "cycle/CALIBRATION_READY.h"
#include "cycle/CycleText.h"
#include "cycle/NTracerCycleStatus.h"
#include "machine/VerificationCheckList.h"
#include "tracer/TraceInterface.h"

#include <string>

void CALIBRATION_PATTERN_SIZE_AXIS_Language::DefineText()
{
    // Shared ending of both instructions, so that the automatic and the manual prompt offer the
    // same choice of OK or Cancel.
    const std::string tail = "if needed and press Ok to continue or Cancel to quit";
    SetText("RUNNING", "Running Pattern Size Calibration");
    SetText("CAL_AUTO_CONFIRM", "Would you like to auto calibrate axis, yes or no");
    SetText("INSTRUCTION_AUTO", ("Install calibration pattern with point facing Right." + std::string(34, ' ') +
                                    "Existing Pattern Diameter %DBL_A%, Enter a new diameter" + std::string(35, ' ') +
                                    tail).c_str());
    SetText("INSTRUCTION_MANUAL", ("Install calibration circle" + std::string(36, ' ') +
                                      "Existing Pattern Diameter %DBL_A%, Enter a new diameter" +
                                      std::string(37, ' ') + tail).c_str());
    SetText("DONE", "Calibration complete");
}

namespace NTracerCycleStates {

CALIBRATION_PATTERN_SIZE_AXIS::CALIBRATION_PATTERN_SIZE_AXIS(NTracerCycleStatus* status, NCycleMachine* machine)
    : NGuidedState(status, machine, CycleText::ClassOf<CALIBRATION_PATTERN_SIZE_AXIS_Language>())
{
}

void CALIBRATION_PATTERN_SIZE_AXIS::ExecuteState()
{
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    ShowNotice(Text("RUNNING"));
    // 0: the axis too, with the pointed pattern; 1: the size only, on the circle.
    TraceInterface::SetCalibrationAxis(TraceInterface::CalibrationAxis::PATTERN,
                                       AskYesNo(Text("CAL_AUTO_CONFIRM")) ? 0 : 1);
    // Must be read after the axis method is set, because the choice of instruction depends on
    // PatternCalMethod.
    const TraceInterface::SetupFigures figures = TraceInterface::ReadSetupFigures();
    const double proposed = figures.PatternTemplateDiameter;
    // Yes gives method 0 and asks for the pattern with its point to the right; No gives method 1
    // and asks for the circle.
    const char* key = figures.PatternCalMethod == 0 ? "INSTRUCTION_AUTO" : "INSTRUCTION_MANUAL";
    const std::optional<double> diameter = AskDiameter(Text(key, Number("DBL_A", proposed)), proposed);
    // A cancel leaves the reference diameter alone, but the axis method chosen above is already
    // set.
    if (!diameter) {
        return;
    }
    // The reference has to be in place before the run, which calibrates against it.
    TraceInterface::SetReferenceDiameter(TraceInterface::Reference::PATTERN, *diameter);
    ShowNotice(Text("RUNNING"));
    RunTracerCommand(TraceInterface::CALIBRATE_PATTERN, 2);
    ThrowIfCalibrationFailed();
    ShowInstruction(Text("DONE"));
    // Not reached after a cancel or a failed run, so the mark stands for a completed calibration.
    mTracerStatus->GetVerificationChecks()->MarkVerification(VerificationCheckList::ALL_PATTERN, true);
}

std::unique_ptr<NCycleState> CALIBRATION_PATTERN_SIZE_AXIS::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<CALIBRATION_READY>(mTracerStatus, mMachine);
}

} // namespace NTracerCycleStates
