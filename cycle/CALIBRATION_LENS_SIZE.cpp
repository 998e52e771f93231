/*
 * Calibrates the lens size against a lens of known diameter. ExecuteState proposes the diameter
 * held by the core, passes the confirmed one back as the reference, and then starts the run that
 * depends on it. The lens checks are marked only after success, and the next state is the
 * calibration menu in any case.
 */
#include "cycle/CALIBRATION_LENS_SIZE.h"

#include "cycle/CALIBRATION_LENS_SIZE_Language.h"
#include "cycle/CALIBRATION_READY.h"
#include "cycle/CycleText.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NTracerCycleStatus.h"
#include "machine/VerificationCheckList.h"
#include "tracer/TraceInterface.h"

#include <string>

void CALIBRATION_LENS_SIZE_Language::DefineText()
{
    SetText("RUNNING", "Running Lens Size Calibration");
    SetText("INSTRUCTION", ("Install Calibration Lens. Existing Lens Diameter %DBL_A%" + std::string(29, ' ') +
                               "Enter a new diameter if needed and press OK to continue or Cancel to quit").c_str());
    SetText("DONE", "Calibration Complete");
}

namespace NTracerCycleStates {

namespace {

// The simulated instrument has no lens in place: its prompt proposes one that the
// simulated core accepts.
constexpr double SIMULATED_LENS_ADDITION_MM = 58.0;

} // namespace

CALIBRATION_LENS_SIZE::CALIBRATION_LENS_SIZE(NTracerCycleStatus* status, NCycleMachine* machine)
    : NGuidedState(status, machine, CycleText::ClassOf<CALIBRATION_LENS_SIZE_Language>())
{
}

void CALIBRATION_LENS_SIZE::ExecuteState()
{
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    ShowNotice(Text("RUNNING"));
    double proposed = TraceInterface::ReadSetupFigures().LensTemplateDiameter;
    if (mMachine->IsSimulation()) {
        // Only the proposal is raised: a held diameter of 2 would be offered as 60. The core
        // receives whatever the operator confirms.
        proposed += SIMULATED_LENS_ADDITION_MM;
    }
    const std::optional<double> diameter = AskDiameter(Text("INSTRUCTION", Number("DBL_A", proposed)), proposed);
    // A cancel ends the state before the reference is changed or a run is started.
    if (!diameter) {
        return;
    }
    TraceInterface::SetReferenceDiameter(TraceInterface::Reference::LENS, *diameter);
    RunTracerCommand(TraceInterface::CALIBRATE_LENS, 2);
    // Throws on failure, which keeps both the closing text and the verification mark below for
    // successful runs.
    ThrowIfCalibrationFailed();
    ShowInstruction(Text("DONE"));
    mTracerStatus->GetVerificationChecks()->MarkVerification(VerificationCheckList::ALL_LENS, true);
}

std::unique_ptr<NCycleState> CALIBRATION_LENS_SIZE::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<CALIBRATION_READY>(mTracerStatus, mMachine);
}

} // namespace NTracerCycleStates
