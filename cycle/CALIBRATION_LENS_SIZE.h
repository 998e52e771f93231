#pragma once

#include "cycle/NGuidedState.h"

namespace NTracerCycleStates {

// The lens size calibration: the operator confirms the calibration lens's diameter, the
// core traces the lens and finds its lens size offset.
class CALIBRATION_LENS_SIZE : public NGuidedState {
public:
    CALIBRATION_LENS_SIZE(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    // Always back to the calibration menu.
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
};

} // namespace NTracerCycleStates
