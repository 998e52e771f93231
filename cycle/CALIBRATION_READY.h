#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// The calibration page: brings the calibration values on the pages up to date with
// the tracer core and waits for the operator to start a calibration (or, from here
// too, a verification). Entering it clears the calibration selections.
class CALIBRATION_READY : public NTracerCycleState, public NUtils::NWLanguage {
public:
    CALIBRATION_READY(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    bool WaitsOnlyForCommand() const override { return true; }

    // The dispatch state of command 9 or 10 (null for any other id), behind
    // WAIT_FOR_RESET while a reset is required. Shared with the verification menu.
    static std::unique_ptr<NCycleState> RunStateFor(int commandId, NTracerCycleStatus* status, NCycleMachine* machine);
};

} // namespace NTracerCycleStates
