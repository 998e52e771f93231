/*
 * Shows the cycle-ready screen and then idles until a command arrives, which can only lead to
 * another screen.
 */
#include "cycle/CYCLE_READY.h"

#include "cycle/CYCLE_READY_Language.h"
#include "cycle/CycleText.h"
#include "cycle/NCycleCommand.h"

void CYCLE_READY_Language::DefineText() {}

namespace NTracerCycleStates {

CYCLE_READY::CYCLE_READY(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<CYCLE_READY_Language>())
{
}

void CYCLE_READY::ExecuteState()
{
    ShowScreen(SCREEN_CYCLE_READY);
}

std::unique_ptr<NCycleState> CYCLE_READY::GetNextState(NCycleCommand* command)
{
    if (!command->IsWaiting()) {
        return nullptr;
    }
    command->Take();
    // Null when the command names no screen; it has been taken by then, so it is dropped.
    return GetNextScreen(command);
}

} // namespace NTracerCycleStates
