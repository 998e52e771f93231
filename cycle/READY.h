#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// The idle state of the production cycle: it waits on the job screen and turns the
// operator's commands into the next production state. Before the first reset it
// sends the cycle through WAIT_FOR_RESET.
class READY : public NTracerCycleState, public NUtils::NWLanguage {
public:
    READY(NTracerCycleStatus* status, NCycleMachine* machine, bool showScreen);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    bool WaitsOnlyForCommand() const override { return true; }

private:
    bool mShowScreen;
};

} // namespace NTracerCycleStates
