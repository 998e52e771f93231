#include "cycle/DIAGNOSTICS_READY.h"

#include "cycle/CycleText.h"
#include "cycle/DIAGNOSTICS_READY_Language.h"
#include "cycle/DIAGNOSTICS_RUN.h"
#include "cycle/MACHINE_SETUP.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NTracerCycleCommand.h"
#include "cycle/NTracerCycleStatus.h"

void DIAGNOSTICS_READY_Language::DefineText() {}

namespace NTracerCycleStates {

DIAGNOSTICS_READY::DIAGNOSTICS_READY(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<DIAGNOSTICS_READY_Language>())
{
}

void DIAGNOSTICS_READY::ExecuteState()
{
    mMachine->SetPartsUpdate(true);
    ShowScreen(SCREEN_DIAGNOSTIC);
    if (mMachine->GetStopState() != NCycleMachine::STOP_NONE) {
        mMachine->ClearStopRequest();
    }
    mTracerStatus->mResetRequired = true;
}

std::unique_ptr<NCycleState> DIAGNOSTICS_READY::GetNextState(NCycleCommand* command)
{
    if (!command->IsWaiting()) {
        return nullptr;
    }
    std::unique_ptr<NCycleState> next = GetNextScreen(command);
    if (!next) {
        const int id = command->commandId.GetValue();
        auto* tracerCommand = dynamic_cast<NTracerCycleCommand*>(command);
        if (id == NCycleCommand::MACHINE_SETUP) {
            next = std::make_unique<MACHINE_SETUP>(mTracerStatus, mMachine);
        } else if (id == NCycleCommand::EXECUTE_PART_COMMAND && tracerCommand != nullptr &&
                   tracerCommand->mPartCommandToRun != nullptr) {
            // The part command belongs to this one command: once taken it is not run
            // again by a later command that happens to reach here (a page change the
            // menu does not handle would otherwise move the machine).
            next = std::make_unique<DIAGNOSTICS_RUN>(mTracerStatus, mMachine, tracerCommand->mPartCommandToRun);
            tracerCommand->mPartCommandToRun = nullptr;
        }
    }
    command->Take();
    return next;
}

} // namespace NTracerCycleStates
