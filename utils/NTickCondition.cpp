#include "utils/NTickCondition.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace {

// Every condition alive. Lock order: this list, then a condition's bound mutex;
// a waiter holds only its bound mutex, so a clock move cannot deadlock with it.
struct Registry {
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry();
    std::mutex mLock;
    std::vector<NTickCondition*> mConditions;
};

// Instances behind static pointers outlive the list at exit (they were set up
// before it): once it is gone they have nothing to leave and nobody to wake.
std::atomic<bool> gRegistryGone{false};

Registry::~Registry()
{
    gRegistryGone.store(true);
}

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

NTickCondition::NTickCondition(std::mutex& lock) : NTickCondition(lock, nullptr) {}

NTickCondition::NTickCondition(std::mutex& lock, std::function<void()> onClockMoved)
    : mLock(lock), mOnClockMoved(std::move(onClockMoved))
{
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.mLock);
    registry.mConditions.push_back(this);
}

NTickCondition::~NTickCondition()
{
    if (gRegistryGone.load()) {
        return;
    }
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.mLock);
    auto& conditions = registry.mConditions;
    conditions.erase(std::remove(conditions.begin(), conditions.end(), this), conditions.end());
}

int64_t NTickCondition::RealWaitNs(const NTickClock& clock, int64_t deadlineNs)
{
    if (deadlineNs == NO_DEADLINE || !clock.MovesByItself()) {
        return NO_DEADLINE;
    }
    return std::max<int64_t>(0, deadlineNs - clock.NowNs());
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
    if (gRegistryGone.load()) {
        return;
    }
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.mLock);
    for (NTickCondition* condition : registry.mConditions) {
        // Taking the bound mutex orders the move before the waiter's next look.
        const std::lock_guard<std::mutex> bound(condition->mLock);
        condition->mWake.notify_all();
        if (condition->mOnClockMoved) {
            condition->mOnClockMoved();
        }
    }
}
