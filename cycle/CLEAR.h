#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// The short state after a stored job: back to READY.
class CLEAR : public NTracerCycleState, public NUtils::NWLanguage {
public:
    CLEAR(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override {}
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
};

} // namespace NTracerCycleStates
