#pragma once

#include "cycle/NVerificationState.h"

namespace NTracerCycleStates {

// The frame size verification: the circumference traced in the right eye of the
// calibration plate against the calibrated circle's.
class VERIFY_FRAME_SIZE : public NVerificationState {
public:
    VERIFY_FRAME_SIZE(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic);

    void ExecuteState() override;
};

} // namespace NTracerCycleStates
