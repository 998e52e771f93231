#pragma once

#include "utils/NTickClock.h"

// The real tick source: the operating system's monotonic clock.
class NSteadyTickClock : public NTickClock {
public:
    int64_t NowNs() const override;
};
