/*
 * Prepares the cycle for idling and maps each waiting command to the state that carries it out. On
 * entry ExecuteState clears a leftover stop request and the figures of the previous cycle.
 * GetNextState then insists on a completed reset before it looks at commands; a null result means
 * the cycle stays here.
 */
#include "cycle/READY.h"

#include "cycle/CycleText.h"
#include "cycle/MACHINE_SETUP.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/READY_Language.h"
#include "cycle/TRACE.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "tracer/TraceInterface.h"

void READY_Language::DefineText() {}

namespace NTracerCycleStates {

READY::READY(NTracerCycleStatus* status, NCycleMachine* machine, bool showScreen)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<READY_Language>()), mShowScreen(showScreen)
{
}

void READY::ExecuteState()
{
    mMachine->SetPartsUpdate(true);
    if (mTracerStatus->IsStopRequested()) {
        mTracerStatus->SetStopRequested(false);
    }
    if (mShowScreen) {
        ShowScreen(SCREEN_JOB);
    }
    mTracerStatus->EstimatedCycleTime.SetValue(0);
    TraceInterface::SetTraceSleepTime(0);
}

std::unique_ptr<NCycleState> READY::GetNextState(NCycleCommand* command)
{
    if (!mTracerStatus->mResetDone) {
        // READY is on display and offers its commands before the reset it needs has
        // run: what the operator pressed meanwhile runs after the reset.
        auto reset = std::make_unique<WAIT_FOR_RESET>(mTracerStatus, mMachine, nullptr);
        reset->KeepWaitingCommand();
        return reset;
    }
    if (!command->IsWaiting()) {
        return nullptr;
    }
    // Screen commands are tried first; only when they yield no state is the command matched
    // against the production commands.
    std::unique_ptr<NCycleState> next = GetNextScreen(command);
    if (!next) {
        NTracerStateCatalog& catalog = mTracerStatus->GetStateCatalog();
        switch (command->commandId.GetValue()) {
        case NCycleCommand::DOWNLOAD_JOB:
            // A state without a registered maker gives null, so the cycle stays in READY.
            next = catalog.Make("DOWNLOAD_JOB", mTracerStatus, mMachine, command->stringParameterA.GetValue());
            break;
        case NCycleCommand::RECALL_JOB:
            next = catalog.Make("RECALL_JOB", mTracerStatus, mMachine, command->stringParameterA.GetValue());
            break;
        case NCycleCommand::START_PROCESS:
            next = std::make_unique<TRACE>(mTracerStatus, mMachine);
            break;
        case NCycleCommand::MACHINE_SETUP:
            next = std::make_unique<MACHINE_SETUP>(mTracerStatus, mMachine);
            break;
        default:
            break;
        }
    }
    // The command is taken even when it led nowhere. Otherwise an unknown command would still be
    // waiting at the next call and block the operator's next one.
    command->Take();
    return next;
}

} // namespace NTracerCycleStates
