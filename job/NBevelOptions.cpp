/*
 * Sets up the thin-edge bevel parameters through the shared NLensProfileOptions helpers and adds
 * them to the group "Bevel".
 */
#include "job/NBevelOptions.h"

#include "job/NLensProfileOptions.h"

namespace NEdgeProfile {

NBevelOptions::NBevelOptions(NUtils::NParamGroup* parent) : NUtils::NParamGroup("Bevel", parent)
{
    NLensProfileOptions::InitFlag(mCenterIfThinBevel, true, "CenterIfThinBevel", "Center Bevel If Thin");
    NLensProfileOptions::InitLength(mBevelFrontMin, 0.25, 0.0, 5.0, "BevelFrontMin", "Bevel Front Min");
    NLensProfileOptions::InitLength(mBevelBackMin, 0.25, 0.0, 5.0, "BevelBackMin", "Bevel Back Min");
    NLensProfileOptions::InitLength(mBevelMinEdgeThick, 3.0, 0.0, 6.0, "BevelMinEdgeThick", "Bevel Min Edge Thick");
    // The group is handed the members' addresses, in an order of its own: edge thickness before
    // the front and back minimums.
    Add(&mCenterIfThinBevel);
    Add(&mBevelMinEdgeThick);
    Add(&mBevelFrontMin);
    Add(&mBevelBackMin);
}

} // namespace NEdgeProfile
