#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <vector>

class NParam;

namespace NJob {
class NEye;
class NLens;
}

namespace NTracerCycleStates {

// Lets the operator edit the size of the traced outline (A, B, lower B,
// circumference); each edit rescales the outline once. The resize runs on the thread
// that changed the value, an HMI callback thread.
class ADJUST : public NTracerCycleState, public NObserver, public NUtils::NWLanguage {
public:
    ADJUST(NTracerCycleStatus* status, NCycleMachine* machine);
    ~ADJUST() override;

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    bool WaitsOnlyForCommand() const override { return true; }
    void UpdateObserver(NObservable* source, void* hint) override;

    void HandleResize(NJob::NLens* lens, NJob::NEye* eye, bool byA, bool byB, bool byC, bool byBLower);

private:
    std::vector<NParam*> Observed() const;

    // Keeps a resize from starting while another runs: the values a resize changes
    // come back here, and a concurrent edit is dropped, not queued.
    std::atomic<bool> mResizing{false};
    bool mObserving = false;
};

} // namespace NTracerCycleStates
