#pragma once

#include "cycle/NVerificationState.h"

namespace NTracerCycleStates {

// The pattern axis verification: the slope of the pointed pattern's flat.
class VERIFY_PATTERN_AXIS : public NVerificationState {
public:
    VERIFY_PATTERN_AXIS(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic);

    void ExecuteState() override;
};

} // namespace NTracerCycleStates
