#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <cstdint>

namespace NTracerCycleStates {

// The carriage's endurance test: traces again and again while a running letter goes
// out on the internal serial line once a second, until the operator stops or pauses
// the cycle. The serial line is taken from DCS for the test and given back after it.
class DIAGNOSTICS_RUN_MOVEMENT_TEST : public NTracerCycleState, public NUtils::NWLanguage {
public:
    DIAGNOSTICS_RUN_MOVEMENT_TEST(NTracerCycleStatus* status, NCycleMachine* machine);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    // The letter written as number count: 'A' to 'Z', then 'A' again.
    static char LetterOf(uint64_t count) { return static_cast<char>('A' + count % 26); }
};

} // namespace NTracerCycleStates
