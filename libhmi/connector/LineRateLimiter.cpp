#include "libhmi/connector/LineRateLimiter.h"

#include <chrono>
#include <utility>

namespace Kervanta {
namespace Services {
namespace Connector {

namespace {

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

LineRateLimiter::LineRateLimiter(ClockMs clock, int64_t periodMs)
    : mClock(clock ? std::move(clock) : ClockMs(SteadyMs)), mPeriodMs(periodMs)
{
}

bool LineRateLimiter::Admit(const std::string& kind, uint64_t& leftOut)
{
    const int64_t now = mClock();
    const std::lock_guard<std::mutex> lock(mMutex);
    const auto [entry, first] = mKinds.emplace(kind, Kind{now, 0});
    Kind& seen = entry->second;
    // A last time above now means the clock started again: a line goes out then.
    if (first || now < seen.mLastMs || now - seen.mLastMs >= mPeriodMs) {
        leftOut = seen.mLeftOut;
        seen.mLastMs = now;
        seen.mLeftOut = 0;
        return true;
    }
    ++seen.mLeftOut;
    return false;
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
