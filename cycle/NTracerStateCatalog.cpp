/*
 * Turns a state id into a new state through its registered maker; callers must be ready for null.
 */
#include "cycle/NTracerStateCatalog.h"

#include "cycle/NCycleState.h"

#include <cstdio>

std::unique_ptr<NCycleState> NTracerStateCatalog::Make(const std::string& stateId, NTracerCycleStatus* status,
                                                       NCycleMachine* machine, const std::string& text,
                                                       bool flag) const
{
    // A find, unlike the index operator, adds no empty maker for an unknown id.
    const auto found = mMakers.find(stateId);
    if (found == mMakers.end()) {
        std::printf("No state %s in this program\n", stateId.c_str());
        return nullptr;
    }
    return found->second(status, machine, text, flag);
}
