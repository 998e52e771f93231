/*
 * Passes straight on to a new READY without doing any work of its own; a waiting command is not
 * taken and so remains for the state that follows.
 */
#include "cycle/CLEAR.h"

#include "cycle/CLEAR_Language.h"
#include "cycle/CycleText.h"
#include "cycle/READY.h"

void CLEAR_Language::DefineText() {}

namespace NTracerCycleStates {

CLEAR::CLEAR(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<CLEAR_Language>())
{
}

std::unique_ptr<NCycleState> CLEAR::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<READY>(mTracerStatus, mMachine, false);
}

} // namespace NTracerCycleStates
