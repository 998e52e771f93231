/*
 * Builds the engine first, then fetches the status back through GetStatus, because the status
 * pointer has been moved from by then.
 */
#include "cycle/NTracerCycle.h"

#include "cycle/NTracerCycleStatus.h"

NTracerCycle::NTracerCycle(std::unique_ptr<NTracerCycleStatus> status, std::unique_ptr<NCycleState> initialState,
                           NCycleMachine* machine)
    : NCycle(std::move(status), std::move(initialState), &mCommandRecord),
      mTracerStatus(static_cast<NTracerCycleStatus*>(&GetStatus())), mMachine(machine)
{
}

