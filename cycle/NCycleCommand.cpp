/*
 * A posting thread writes the arguments and calls Post, which sets the id, raises the flag and
 * rings; Take lowers the flag again. The flag is kept twice, as parameter and as atomic, and both
 * change together. The bell has its own lock and says only that something changed, so a woken
 * thread must look for what.
 */
#include "cycle/NCycleCommand.h"

#include <cfloat>

namespace {

// One above the smallest 32-bit int, so the range is symmetric and negating an allowed value
// cannot overflow.
constexpr int INT_LOW = -2147483647;
constexpr int INT_HIGH = 2147483647;

} // namespace

NCycleCommand::NCycleCommand()
{
    commandId.Init(0, INT_LOW, INT_HIGH, "commandId");
    intParameterA.Init(0, INT_LOW, INT_HIGH, "intParameterA");
    intParameterB.Init(0, INT_LOW, INT_HIGH, "intParameterB");
    intParameterC.Init(0, INT_LOW, INT_HIGH, "intParameterC");
    const double limit = static_cast<double>(FLT_MAX);
    doubleParameterA.Init(0.0, -limit, limit, "doubleParameterA");
    doubleParameterB.Init(0.0, -limit, limit, "doubleParameterB");
    doubleParameterC.Init(0.0, -limit, limit, "doubleParameterC");
    stringParameterA.Init("", "stringParameterA");
    newCommand.Init(false, "newCommand");
    for (NParam* param : std::initializer_list<NParam*>{&commandId, &intParameterA, &intParameterB, &intParameterC,
                                                        &doubleParameterA, &doubleParameterB, &doubleParameterC,
                                                        &stringParameterA, &newCommand}) {
        mGroup.Add(param);
    }
}

void NCycleCommand::Post(int id)
{
    // Through 0, so that observers see a change even when the same id comes twice.
    commandId.SetValue(0);
    commandId.SetValue(id);
    newCommand.SetValue(true);
    mWaiting.store(true, std::memory_order_release);
    Ring();
}

void NCycleCommand::Take()
{
    // The parameter first: a poster that sees the flag low may write the record again.
    newCommand.SetValue(false);
    mWaiting.store(false, std::memory_order_release);
}

void NCycleCommand::Ring()
{
    {
        const std::lock_guard<std::mutex> hold(mBellLock);
        // Rings do not add up: three before a wait still give one return.
        mRung = true;
    }
    mBell.notify_all();
}

void NCycleCommand::WaitForRing(std::chrono::milliseconds longest)
{
    std::unique_lock<std::mutex> hold(mBellLock);
    // A timed wait adds its span to the clock's present time, which milliseconds::max() would
    // overflow, so NO_LIMIT takes the untimed wait.
    if (longest == NO_LIMIT) {
        mBell.wait(hold, [this] { return mRung; });
    } else {
        mBell.wait_for(hold, longest, [this] { return mRung; });
    }
    // Cleared after a timeout too, still under the lock; a later ring is kept for the next call.
    mRung = false;
}
