#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

class NPartCommand;

namespace NTracerCycleStates {

// Runs one part command of the diagnostics page with the menu disabled, or hands the
// carriage's movement test over to its own state.
class DIAGNOSTICS_RUN : public NTracerCycleState, public NUtils::NWLanguage {
public:
    // The command belongs to its part, which outlives the state.
    DIAGNOSTICS_RUN(NTracerCycleStatus* status, NCycleMachine* machine, NPartCommand* command);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    NPartCommand* GetPartCommand() const { return mPartCommand; }

private:
    NPartCommand* mPartCommand;
};

} // namespace NTracerCycleStates
