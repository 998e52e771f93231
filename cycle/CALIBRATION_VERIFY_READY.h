#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// The verification page and, in automatic mode, the driver that runs every due
// verification in key order, one after the other. Entering it clears the
// verification selections.
class CALIBRATION_VERIFY_READY : public NTracerCycleState, public NUtils::NWLanguage {
public:
    CALIBRATION_VERIFY_READY(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    // The automatic chain looks at the due verifications as well.
    bool WaitsOnlyForCommand() const override { return !mAutomatic; }

    bool IsAutomatic() const { return mAutomatic; }

    // The verification state of a check-list key (0 to 5), or null.
    static std::unique_ptr<NCycleState> VerificationFor(int key, NTracerCycleStatus* status, NCycleMachine* machine,
                                                        bool automatic);

private:
    bool mAutomatic;
};

} // namespace NTracerCycleStates
