#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// A second idle state that shows its own screen and follows screen commands only.
class CYCLE_READY : public NTracerCycleState, public NUtils::NWLanguage {
public:
    CYCLE_READY(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    bool WaitsOnlyForCommand() const override { return true; }
};

} // namespace NTracerCycleStates
