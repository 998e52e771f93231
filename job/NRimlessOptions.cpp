/*
 * Sets up two integer options with start value, limits and label, and adds both to the "Rimless"
 * group created under parent.
 */
#include "job/NRimlessOptions.h"

namespace NEdgeProfile {

NRimlessOptions::NRimlessOptions(NUtils::NParamGroup* parent) : NUtils::NParamGroup("Rimless", parent)
{
    mTimeBtwPoints.Init(10, 5, 100, "TimeBtwPoints");
    mTimeBtwPoints.SetUILabel("Time Btw Pts");
    mSmoothingPasses.Init(0, 0, 1000, "SmoothingPasses");
    mSmoothingPasses.SetUILabel("Smoothing Passes");
    Add(&mTimeBtwPoints);
    Add(&mSmoothingPasses);
}

} // namespace NEdgeProfile
