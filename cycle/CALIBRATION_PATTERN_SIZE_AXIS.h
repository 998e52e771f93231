#pragma once

#include "cycle/NGuidedState.h"

namespace NTracerCycleStates {

// The pattern size (and, with the pointed pattern, axis) calibration.
class CALIBRATION_PATTERN_SIZE_AXIS : public NGuidedState {
public:
    CALIBRATION_PATTERN_SIZE_AXIS(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    // Always back to the calibration menu.
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
};

} // namespace NTracerCycleStates
