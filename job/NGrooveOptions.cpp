/*
 * Builds the "Groove" option group under its parent. NLensProfileOptions' helpers prepare the
 * three members first, and they then join the group in an order that differs from the order of
 * preparation.
 */
#include "job/NGrooveOptions.h"

#include "job/NLensProfileOptions.h"

namespace NEdgeProfile {

NGrooveOptions::NGrooveOptions(NUtils::NParamGroup* parent) : NUtils::NParamGroup("Groove", parent)
{
    NLensProfileOptions::InitFlag(mCenterIfThinGroove, true, "CenterIfThinGroove", "Center Groove If Thin");
    NLensProfileOptions::InitLength(mGrooveThinEdge, 2.0, 0.0, 30.0, "GrooveThinEdge", "Groove Thin Edge");
    NLensProfileOptions::InitLength(mGrooveMinEdgeThick, 1.0, 0.0, 6.0, "GrooveMinEdgeThick", "Groove Min Edge Thick");
    Add(&mCenterIfThinGroove);
    Add(&mGrooveMinEdgeThick);
    Add(&mGrooveThinEdge);
}

} // namespace NEdgeProfile
