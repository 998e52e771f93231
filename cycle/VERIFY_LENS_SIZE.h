#pragma once

#include "cycle/NVerificationState.h"

namespace NTracerCycleStates {

// The lens size verification on the calibration lens.
class VERIFY_LENS_SIZE : public NVerificationState {
public:
    VERIFY_LENS_SIZE(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic);

    void ExecuteState() override;
};

} // namespace NTracerCycleStates
