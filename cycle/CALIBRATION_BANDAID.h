#pragma once

#include "cycle/NGuidedState.h"

namespace NTracerCycleStates {

// The bandaid analysis on the rectangular calibration pattern: the core reports, no
// value changes.
class CALIBRATION_BANDAID : public NGuidedState {
public:
    CALIBRATION_BANDAID(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    // Always back to the calibration menu.
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
};

} // namespace NTracerCycleStates
