#pragma once

#include "libhmi/connector/LineRateLimiter.h"
#include "utils/NLog.h"
#include "utils/NLogSource.h"

#include <cstdint>

// The log lines that strangers can make as often as they like, such as those of the
// connections of a server that anyone may call and leave: of each kind one line a
// period, on the tick clock, after a line that says how many of its kind were held
// back since the one before. A flood of calls then writes a few lines a minute, and
// does not rotate the older lines out of the log. A line's kind is its format text.
class NLineThrottle {
public:
    static constexpr int64_t PERIOD_MS = 60000;

    // A period of 0 holds nothing back.
    explicit NLineThrottle(int64_t periodMs = PERIOD_MS);
    NLineThrottle(const NLineThrottle&) = delete;
    NLineThrottle& operator=(const NLineThrottle&) = delete;

    // As NLog::Log, when a line of the kind is due; any thread.
    void Log(const NLogSource* source, NLog::LOG_CATEGORY category, NLog::LOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

private:
    const int64_t mPeriodMs;
    // The connector's own rule of one line a kind a period, on the tick clock.
    Kervanta::Services::Connector::LineRateLimiter mLimiter;
};
