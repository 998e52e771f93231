/*
 * Keeps a mutex-guarded copy of a string parameter, taken at construction and renewed when that
 * parameter notifies its observers.
 */
#include "hmi/NCycleStateView.h"

#include "params/NStringParam.h"

NCycleStateView::NCycleStateView(NStringParam& cycleState) : mCycleState(cycleState), mId(cycleState.GetValue())
{
    mCycleState.AddObserver(this);
}

NCycleStateView::~NCycleStateView()
{
    mCycleState.RemoveObserver(this);
}

void NCycleStateView::UpdateObserver(NObservable* source, void*)
{
    if (source != &mCycleState) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    mId = mCycleState.GetValue();
}

std::string NCycleStateView::Get() const
{
    // The returned string is copied before this lock is released.
    const std::lock_guard<std::mutex> hold(mLock);
    return mId;
}
