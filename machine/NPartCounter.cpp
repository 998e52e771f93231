/*
 * Counts uses of a part and compares them with a fraction of its lifetime.
 */
#include "machine/NPartCounter.h"

NPartCounter::NPartCounter(std::string name, bool hidden) : mName(name), mGroup(name), mHidden(hidden)
{
    mCounter.Init(0, 0, 1000000, "counter");
    mLife.Init(0, 0, 1000000, "life");
    mWarning.Init(0.9, 0, 1, "warning");
    mGroup.Add(&mCounter);
    mGroup.Add(&mLife);
    mGroup.Add(&mWarning);
}

void NPartCounter::Increment()
{
    mCounter.SetValue(mCounter.GetValue() + 1);
}

bool NPartCounter::IsDue() const
{
    // A life of 1000 and a warning of 0.9 make 900 due, 899 not. A life of 0 is due at once.
    return static_cast<double>(mCounter.GetValue()) >= mLife.GetValue() * mWarning.GetValue();
}
