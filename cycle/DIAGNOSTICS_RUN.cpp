/*
 * Carries out one part command from the diagnostics page. The machine's test kind for the command
 * decides the path: a negative kind is run in ExecuteState, the movement test gets its own state
 * from GetNextState, and otherwise control returns to the page.
 */
#include "cycle/DIAGNOSTICS_RUN.h"

#include "cycle/CycleText.h"
#include "cycle/DIAGNOSTICS_READY.h"
#include "cycle/DIAGNOSTICS_RUN_Language.h"
#include "cycle/DIAGNOSTICS_RUN_MOVEMENT_TEST.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "tracer/NPartCommand.h"

void DIAGNOSTICS_RUN_Language::DefineText() {}

namespace NTracerCycleStates {

namespace {

constexpr int MOVEMENT_TEST = 0;

} // namespace

DIAGNOSTICS_RUN::DIAGNOSTICS_RUN(NTracerCycleStatus* status, NCycleMachine* machine, NPartCommand* command)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<DIAGNOSTICS_RUN_Language>()),
      mPartCommand(command)
{
}

void DIAGNOSTICS_RUN::ExecuteState()
{
    DisableMenu();
    // Kinds of 0 and above are not run here, so the movement test does not start twice.
    if (mMachine->GetDiagnosticTestKind(mPartCommand) < 0) {
        mPartCommand->Do(true);
    }
    EnableMenu();
}

std::unique_ptr<NCycleState> DIAGNOSTICS_RUN::GetNextState(NCycleCommand* command)
{
    // A command that arrived during the run is discarded unread and does not act on the page
    // afterwards.
    if (command->IsWaiting()) {
        command->Take();
    }
    if (mMachine->GetDiagnosticTestKind(mPartCommand) == MOVEMENT_TEST) {
        return std::make_unique<DIAGNOSTICS_RUN_MOVEMENT_TEST>(mTracerStatus, mMachine);
    }
    return std::make_unique<DIAGNOSTICS_READY>(mTracerStatus, mMachine);
}

} // namespace NTracerCycleStates
