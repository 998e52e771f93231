#pragma once

#include "cycle/NGuidedState.h"

namespace NTracerCycleStates {

// The frame size and axis calibration on the calibration plate, with a second run on
// the flipped plate when the axis is calibrated in both orientations.
class CALIBRATION_FRAME_SIZE_AXIS : public NGuidedState {
public:
    CALIBRATION_FRAME_SIZE_AXIS(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    // Always back to the calibration menu.
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
};

} // namespace NTracerCycleStates
