#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NTracerCycleStates {

// The first-use dialogue: the machine serial number, then the Tech user level's
// access code.
class MACHINE_SETUP : public NTracerCycleState, public NUtils::NWLanguage {
public:
    MACHINE_SETUP(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
};

} // namespace NTracerCycleStates
