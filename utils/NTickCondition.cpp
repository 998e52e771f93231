#include "utils/NTickCondition.h"

#include <algorithm>
#include <vector>

namespace {

// Every condition alive. Lock order: this list, then a condition's bound mutex;
// a waiter holds only its bound mutex, so a clock move cannot deadlock with it.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<NTickCondition*>& Registry()
{
    static std::vector<NTickCondition*> conditions;
    return conditions;
}

// Real nanoseconds until clock reaches deadlineNs; NO_DEADLINE when no real time
// brings it there (no deadline, or a clock moved by hand).
int64_t RealWaitNs(const NTickClock& clock, int64_t deadlineNs)
{
    if (deadlineNs == NTickCondition::NO_DEADLINE || !clock.MovesByItself()) {
        return NTickCondition::NO_DEADLINE;
    }
    return std::max<int64_t>(0, deadlineNs - clock.NowNs());
}

} // namespace

NTickCondition::NTickCondition(std::mutex& lock) : mLock(lock)
{
    const std::lock_guard<std::mutex> hold(RegistryLock());
    Registry().push_back(this);
}

NTickCondition::~NTickCondition()
{
    const std::lock_guard<std::mutex> hold(RegistryLock());
    auto& conditions = Registry();
    conditions.erase(std::remove(conditions.begin(), conditions.end(), this), conditions.end());
}

void NTickCondition::NotifyAll()
{
    mWake.notify_all();
}

void NTickCondition::WaitUntil(std::unique_lock<std::mutex>& hold, const NTickClock& clock, int64_t deadlineNs)
{
    WaitAtMost(hold, RealWaitNs(clock, deadlineNs));
}

void NTickCondition::Wait(std::unique_lock<std::mutex>& hold)
{
    mWake.wait(hold);
}

void NTickCondition::WaitAtMost(std::unique_lock<std::mutex>& hold, int64_t realNs)
{
    if (realNs == NO_DEADLINE) {
        mWake.wait(hold);
        return;
    }
    if (realNs > 0) {
        mWake.wait_for(hold, std::chrono::nanoseconds(realNs));
    }
}

void NTickCondition::ClockMoved()
{
    const std::lock_guard<std::mutex> hold(RegistryLock());
    for (NTickCondition* condition : Registry()) {
        // Taking the bound mutex orders the move before the waiter's next look.
        const std::lock_guard<std::mutex> bound(condition->mLock);
        condition->mWake.notify_all();
    }
}
