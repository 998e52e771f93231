/*
 * Registers one tilt angle with the group, limited to 0 to 40 degrees and starting at the upper
 * limit.
 */
#include "job/NShelfOptions.h"

#include "job/NLensProfileOptions.h"

namespace NEdgeProfile {

NShelfOptions::NShelfOptions(NUtils::NParamGroup* parent) : NUtils::NParamGroup("Shelf", parent)
{
    const NAngle maxTilt = NAngle::FromDegrees(40.0);
    NLensProfileOptions::InitAngle(mMaxTiltShelf, maxTilt, NAngle(0.0), maxTilt, "MaxTiltShelf");
    Add(&mMaxTiltShelf);
}

} // namespace NEdgeProfile
