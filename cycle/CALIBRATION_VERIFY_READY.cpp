/*
 * Serves as the manual verification menu and as the driver of the automatic chain, depending on
 * mAutomatic. In automatic mode GetNextState asks the check list in the status for the first due
 * key and lets VerificationFor build its state. With nothing due, or in manual mode, it handles a
 * waiting command as the calibration menu does, through GetNextScreen and then RunStateFor.
 */
#include "cycle/CALIBRATION_VERIFY_READY.h"

#include "cycle/CALIBRATION_READY.h"
#include "cycle/CALIBRATION_VERIFY_READY_Language.h"
#include "cycle/CycleText.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/VERIFY_FRAME_AXIS.h"
#include "cycle/VERIFY_FRAME_SIZE.h"
#include "cycle/VERIFY_LENS_SIZE.h"
#include "cycle/VERIFY_PATTERN_AXIS.h"
#include "cycle/VERIFY_PATTERN_SIZE.h"
#include "machine/VerificationCheckList.h"
#include "tracer/TRACER_COMMAND.h"
#include "tracer/TraceInterface.h"

void CALIBRATION_VERIFY_READY_Language::DefineText() {}

namespace NTracerCycleStates {

CALIBRATION_VERIFY_READY::CALIBRATION_VERIFY_READY(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<CALIBRATION_VERIFY_READY_Language>()),
      mAutomatic(automatic)
{
    // Runs on every construction, in automatic mode too, so manual selections do not survive the
    // creation of this state.
    for (NUIBoolParam* flag : {&status->ACTION_VERIFY_FRAME_SIZE, &status->ACTION_VERIFY_PATTERN_SIZE,
                               &status->ACTION_VERIFY_LENS_SIZE, &status->ACTION_VERIFY_FRAME_AXIS_RIGHT,
                               &status->ACTION_VERIFY_FRAME_AXIS_LEFT, &status->ACTION_VERIFY_PATTERN_AXIS}) {
        flag->SetValue(false);
    }
}

std::unique_ptr<NCycleState> CALIBRATION_VERIFY_READY::VerificationFor(int key, NTracerCycleStatus* status,
                                                                       NCycleMachine* machine, bool automatic)
{
    switch (key) {
    case VerificationCheckList::FRAME_SIZE: return std::make_unique<VERIFY_FRAME_SIZE>(status, machine, automatic);
    case VerificationCheckList::PATTERN_SIZE: return std::make_unique<VERIFY_PATTERN_SIZE>(status, machine, automatic);
    case VerificationCheckList::LENS_SIZE: return std::make_unique<VERIFY_LENS_SIZE>(status, machine, automatic);
    case VerificationCheckList::FRAME_AXIS_RIGHT:
        // The fourth argument picks the side, true for right and false for left; both sides share
        // one state class.
        return std::make_unique<VERIFY_FRAME_AXIS>(status, machine, true, automatic);
    case VerificationCheckList::FRAME_AXIS_LEFT:
        return std::make_unique<VERIFY_FRAME_AXIS>(status, machine, false, automatic);
    case VerificationCheckList::PATTERN_AXIS: return std::make_unique<VERIFY_PATTERN_AXIS>(status, machine, automatic);
    // An unknown key gives null, which a caller of GetNextState would see as no change of state.
    default: return nullptr;
    }
}

void CALIBRATION_VERIFY_READY::ExecuteState()
{
    // The automatic chain leaves the current screen as it is, but still sends the home command
    // below.
    if (!mAutomatic) {
        ShowScreen(SCREEN_VERIFICATION);
    }
    TraceInterface::GetInstance()->ExecuteCommand(
        std::make_shared<TRACER_COMMAND>(TraceInterface::CLEAR_ERROR_AND_HOME, 0, 0), true);
}

std::unique_ptr<NCycleState> CALIBRATION_VERIFY_READY::GetNextState(NCycleCommand* command)
{
    if (mAutomatic) {
        // A command that came meanwhile waits for a later menu state.
        const int due = mTracerStatus->GetVerificationChecks()->FirstDue();
        // Key 0 is a valid check, so only a negative value means that nothing is due. A result of
        // 3, for example, starts the right frame axis check.
        if (due >= 0) {
            // Passing true tells the verification that it was started by the chain and not from
            // the menu.
            return VerificationFor(due, mTracerStatus, mMachine, true);
        }
    }
    if (!command->IsWaiting()) {
        return nullptr;
    }
    std::unique_ptr<NCycleState> next = GetNextScreen(command);
    if (!next) {
        // Shared with the calibration menu, so a calibration can be started from here too and a
        // required reset comes first in both.
        next = CALIBRATION_READY::RunStateFor(command->commandId.GetValue(), mTracerStatus, mMachine);
    }
    command->Take();
    return next;
}

} // namespace NTracerCycleStates
