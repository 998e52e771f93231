#pragma once

#include "cycle/NVerificationState.h"

namespace NTracerCycleStates {

// The pattern size verification on the calibration circle.
class VERIFY_PATTERN_SIZE : public NVerificationState {
public:
    VERIFY_PATTERN_SIZE(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic);

    void ExecuteState() override;
};

} // namespace NTracerCycleStates
