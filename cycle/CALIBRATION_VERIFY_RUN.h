#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// Hands over at once to the verification the operator selected on the verification
// page, the first in key order; without a selection back to the manual menu.
class CALIBRATION_VERIFY_RUN : public NTracerCycleState, public NUtils::NWLanguage {
public:
    CALIBRATION_VERIFY_RUN(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override {}
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
};

} // namespace NTracerCycleStates
