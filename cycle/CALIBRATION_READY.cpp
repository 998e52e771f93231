/*
 * Runs the calibration menu. ExecuteState shows the page, refreshes the machine values and sends
 * the tracer the clear-error-and-home command; GetNextState then turns a waiting command into the
 * next state, trying a screen change first and RunStateFor second. The selection flags live in the
 * shared status, where CALIBRATION_RUN reads them after the start command.
 */
#include "cycle/CALIBRATION_READY.h"

#include "cycle/CALIBRATION_READY_Language.h"
#include "cycle/CALIBRATION_RUN.h"
#include "cycle/CALIBRATION_VERIFY_RUN.h"
#include "cycle/CycleText.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "tracer/TRACER_COMMAND.h"
#include "tracer/TraceInterface.h"

void CALIBRATION_READY_Language::DefineText() {}

namespace NTracerCycleStates {

CALIBRATION_READY::CALIBRATION_READY(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<CALIBRATION_READY_Language>())
{
    // Done on construction and not in ExecuteState, so merely creating this state drops selections
    // that were not dispatched yet.
    for (NUIBoolParam* flag : {&status->ACTION_BANDAID_CALIBRATION, &status->ACTION_FRAME_BEVEL_CALIBRATION,
                               &status->ACTION_FRAME_SIZE_AXIS_CALIBRATION, &status->ACTION_LENS_SIZE_CALIBRATION,
                               &status->ACTION_PATTERN_SIZE_AXIS_CALIBRATION}) {
        flag->SetValue(false);
    }
}

void CALIBRATION_READY::ExecuteState()
{
    ShowScreen(SCREEN_CALIBRATION);
    mMachine->RefreshMachineValues();
    TraceInterface::GetInstance()->ExecuteCommand(
        std::make_shared<TRACER_COMMAND>(TraceInterface::CLEAR_ERROR_AND_HOME, 0, 0), true);
}

std::unique_ptr<NCycleState> CALIBRATION_READY::RunStateFor(int commandId, NTracerCycleStatus* status,
                                                            NCycleMachine* machine)
{
    std::unique_ptr<NCycleState> run;
    if (commandId == NCycleCommand::START_CALIBRATION) {
        run = std::make_unique<CALIBRATION_RUN>(status, machine);
    } else if (commandId == NCycleCommand::VERIFY_CALIBRATION) {
        run = std::make_unique<CALIBRATION_VERIFY_RUN>(status, machine);
    } else {
        // Leaves before the reset check, so an unrelated command does not lead into
        // WAIT_FOR_RESET.
        return nullptr;
    }
    // The run state is built first and moved into WAIT_FOR_RESET. Building it leaves the selection
    // flags alone; they are read only in its GetNextState.
    if (status->mResetRequired) {
        return std::make_unique<WAIT_FOR_RESET>(status, machine, std::move(run));
    }
    return run;
}

std::unique_ptr<NCycleState> CALIBRATION_READY::GetNextState(NCycleCommand* command)
{
    if (!command->IsWaiting()) {
        return nullptr;
    }
    std::unique_ptr<NCycleState> next = GetNextScreen(command);
    if (!next) {
        next = RunStateFor(command->commandId.GetValue(), mTracerStatus, mMachine);
    }
    // Taken even when no state matched, so an unknown command does not stay waiting for the next
    // call.
    command->Take();
    return next;
}

} // namespace NTracerCycleStates
