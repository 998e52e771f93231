#pragma once

#include "utils/NWException.h"
#include "utils/NWLanguage.h"

// Aborts a cycle step because a stop was requested. Its text is empty: the cycle
// shows nothing for a plain stop. The part commands let it through unwrapped, so
// it lives with them, below the cycle that catches it.
class NCycleStopException : public NUtils::NWLanguage, public NUtils::NWException {
public:
    NCycleStopException();
    NCycleStopException(const NCycleStopException&) = default;
    NCycleStopException& operator=(const NCycleStopException&) = default;
    ~NCycleStopException() override = default;
};
