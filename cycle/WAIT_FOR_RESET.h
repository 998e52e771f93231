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
    // A command the operator gave where it was offered (READY before its first reset)
    // waits through this reset and runs after it, instead of being dropped.
    void KeepWaitingCommand() { mKeepCommand = true; }

private:
    void Show(int buttons, const char* key);
    // False when the parts did not stop; the operator has been told which and why.
    bool StopMachine();

    NCycleMessage mMessageToShow;
    std::unique_ptr<NCycleState> mContinuation;
    bool mKeepCommand = false;
};

} // namespace NTracerCycleStates
