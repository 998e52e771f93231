#pragma once

#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <memory>

namespace NTracerCycleStates {

// Where every failure and every page change that needs the machine re-initialised
// leads: it stops the machine, says why when the machine cannot go on, and always
// hands over to RESET with the state that was to follow.
class WAIT_FOR_RESET : public NTracerCycleState, public NUtils::NWLanguage {
public:
    WAIT_FOR_RESET(NTracerCycleStatus* status, NCycleMachine* machine, std::unique_ptr<NCycleState> continuation);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    const NCycleState* GetContinuation() const { return mContinuation.get(); }

private:
    void Show(int buttons, const char* key);

    NCycleMessage mMessageToShow;
    std::unique_ptr<NCycleState> mContinuation;
};

} // namespace NTracerCycleStates
