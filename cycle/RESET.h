#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <memory>

namespace NTracerCycleStates {

// Clears the machine's stop request, records that a reset has been done, clears the
// message page and shows the home page; then the state that was to follow, or READY.
class RESET : public NTracerCycleState, public NUtils::NWLanguage {
public:
    // The longest wait for the machine-stop task to report completion: the same limit
    // the stop task itself has.
    static constexpr int STOP_WAIT_POLLS = 50;

    RESET(NTracerCycleStatus* status, NCycleMachine* machine, std::unique_ptr<NCycleState> continuation);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    // The waiting command is left for the state after the reset (see WAIT_FOR_RESET).
    void KeepWaitingCommand() { mKeepCommand = true; }

private:
    void WaitForStopCompleted();

    std::unique_ptr<NCycleState> mContinuation;
    bool mKeepCommand = false;
};

} // namespace NTracerCycleStates
