#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// The diagnostics page: the parts' status kept fresh, and single part commands run on
// the operator's command. Entering it makes the next job or home page, calibration or
// verification go through the reset states first.
class DIAGNOSTICS_READY : public NTracerCycleState, public NUtils::NWLanguage {
public:
    DIAGNOSTICS_READY(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    bool WaitsOnlyForCommand() const override { return true; }
};

} // namespace NTracerCycleStates
