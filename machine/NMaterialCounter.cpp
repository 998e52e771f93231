/*
 * Sets up one material's counts, derives the average cycle time and carries out a reset. The
 * average is not recomputed when a count changes: whoever changes the total or the full count
 * calls UpdateAverageTime afterwards.
 */
#include "machine/NMaterialCounter.h"

namespace {

constexpr double MAX_TIME = 3.4028234663852886e38;

} // namespace

NMaterialCounter::NMaterialCounter(const std::string& name)
{
    mName.Init(name, "Name");
    mStopCount.Init(0, 0, 2147483647, "StopCount");
    mRecutCount.Init(0, 0, 2147483647, "RecutCount");
    mFullCount.Init(0, 0, 2147483647, "FullCount");
    mTotalTime.Init(0, 0, MAX_TIME, "TotalTime");
    mAvgTime.Init(0, 0, MAX_TIME, "AvgTime");
    mReset.Init(1, 0, 1, "Reset");
    mGroup.Add(&mName);
    mGroup.Add(&mStopCount);
    mGroup.Add(&mRecutCount);
    mGroup.Add(&mFullCount);
    mGroup.Add(&mTotalTime);
    // Observed only after its Init to 1, the idle state.
    mReset.AddObserver(this);
}

NMaterialCounter::~NMaterialCounter()
{
    mReset.RemoveObserver(this);
}

void NMaterialCounter::UpdateAverageTime()
{
    const double total = mTotalTime.GetValue();
    const int full = mFullCount.GetValue();
    // A total of 600 over 4 full cycles gives 150; the test also keeps the division away from
    // zero.
    mAvgTime.SetValue(total != 0 && full != 0 ? total / full : 0.0);
}

void NMaterialCounter::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source != &mReset || mReset.GetValue() != 0) {
        return;
    }
    mFullCount.SetValue(0);
    mRecutCount.SetValue(0);
    mStopCount.SetValue(0);
    mTotalTime.SetValue(0);
    // Re-arms the reset. If this notifies the counter again, the value is no longer 0 and the
    // check at the top returns.
    mReset.SetValue(1);
    UpdateAverageTime();
    mChanged = true;
    NotifyObservers(this, nullptr);
}
