#pragma once

#include "utils/NWException.h"
#include "utils/NWLanguage.h"

// Asks the cycle to end: the engine leaves its loop after the current state.
class NCycleExitException : public NUtils::NWLanguage, public NUtils::NWException {
public:
    NCycleExitException();
    // Carries the reason's message, variables and causes instead of its own text.
    explicit NCycleExitException(const NUtils::NWException& reason);
    // The exit for a cycle whose messages nobody can see: no message page observes them.
    static NCycleExitException NoMessageObserver();
    NCycleExitException(const NCycleExitException&) = default;
    NCycleExitException& operator=(const NCycleExitException&) = default;
    ~NCycleExitException() override = default;
};
