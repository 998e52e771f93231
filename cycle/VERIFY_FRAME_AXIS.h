#pragma once

#include "cycle/NVerificationState.h"

namespace NTracerCycleStates {

// The frame axis verification of one eye: the slope of the 'D' template's flat.
class VERIFY_FRAME_AXIS : public NVerificationState {
public:
    VERIFY_FRAME_AXIS(NTracerCycleStatus* status, NCycleMachine* machine, bool rightEye, bool automatic);

    void ExecuteState() override;

    bool IsRightEye() const { return mRightEye; }

private:
    bool mRightEye;
};

} // namespace NTracerCycleStates
