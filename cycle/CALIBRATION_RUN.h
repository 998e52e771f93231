#pragma once

#include "cycle/NTracerCycleState.h"
#include "params/NUIBoolParam.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// Hands over at once to the one calibration procedure the operator selected on the
// calibration page, in a fixed priority order; without a selection back to the menu.
class CALIBRATION_RUN : public NTracerCycleState, public NUtils::NWLanguage {
public:
    CALIBRATION_RUN(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override {}
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    // The selection step of the calibration and verification dispatch: the candidate
    // takes the empty slot when its flag is set, and the flag is cleared; otherwise
    // the candidate is dropped.
    static void CalibrateIfNeeded(std::unique_ptr<NCycleState>& chosen, NUIBoolParam& flag,
                                  std::unique_ptr<NCycleState> candidate);
};

} // namespace NTracerCycleStates
