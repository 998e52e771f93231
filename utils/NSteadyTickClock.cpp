/*
 * Reads monotonic time in nanoseconds, fit for measuring intervals but not for telling the date.
 */
#include "utils/NSteadyTickClock.h"

#include <chrono>

int64_t NSteadyTickClock::NowNs() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
