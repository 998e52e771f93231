#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

namespace NJob {
class NEye;
class NLens;
}

namespace NTracerCycleStates {

// Completes the traced job (both sides present, "DO" set) and waits for the
// operator: save, edit or abort.
class FINALIZE : public NTracerCycleState, public NUtils::NWLanguage {
public:
    FINALIZE(NTracerCycleStatus* status, NCycleMachine* machine, bool completeJob);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    // -1 no copy, 0 right to left, 1 left to right.
    int CopyDirection() const;

private:
    void CopySide(NJob::NEye& from, NJob::NEye& to, NJob::NLens& toLens, char side, const char* note);

    bool mCompleteJob;
};

} // namespace NTracerCycleStates
