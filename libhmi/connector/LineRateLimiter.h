#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace Kervanta {
namespace Services {
namespace Connector {

// Lets one line of each kind out per period and counts the ones it holds back, so
// that a flood of the same failure (bodies that do not decode, sent as fast as a
// peer can) writes a line a minute that says how many it left out, not a line
// each. The program's log throttle of its callers' lines (utils/NLineThrottle.h)
// counts on it too, on the program's tick clock.
class LineRateLimiter {
public:
    // Milliseconds on a clock that never steps back with the wall clock.
    using ClockMs = std::function<int64_t()>;
    static constexpr int64_t PERIOD_MS = 60000;

    // No clock: the steady clock.
    explicit LineRateLimiter(ClockMs clock = ClockMs(), int64_t periodMs = PERIOD_MS);

    // True when a line of this kind may go out now; leftOut is then the number of
    // lines of the kind held back since the last one that went out. False: held
    // back and counted.
    bool Admit(const std::string& kind, uint64_t& leftOut);

private:
    struct Kind {
        int64_t mLastMs = 0;
        uint64_t mLeftOut = 0;
    };

    const ClockMs mClock;
    const int64_t mPeriodMs;
    std::mutex mMutex;
    std::map<std::string, Kind> mKinds;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
