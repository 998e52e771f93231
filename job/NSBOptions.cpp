/*
 * Sets up the minimum safety bevel edge for three edge kinds, each limited to 0 to 30, plus a tilt
 * angle.
 */
#include "job/NSBOptions.h"

#include "job/NLensProfileOptions.h"

namespace NEdgeProfile {

NSBOptions::NSBOptions(const char* name, NUtils::NParamGroup* parent) : NUtils::NParamGroup(name, parent)
{
    NLensProfileOptions::InitLength(mMinSBEdgeBevel, 1.0, 0.0, 30.0, "MinSBEdgeBevel", "Min SB Edge Bevel");
    NLensProfileOptions::InitLength(mMinSBEdgeRimless, 1.5, 0.0, 30.0, "MinSBEdgeRimless", "Min SB Edge Rimless");
    NLensProfileOptions::InitLength(mMinSBEdgeGroove, 1.6, 0.0, 30.0, "MinSBEdgeGroove", "Min SB Edge Groove");
    // The tilt starts at 0 and may reach 90 degrees; NAngle itself takes radians, hence
    // FromDegrees.
    NLensProfileOptions::InitAngle(mTiltAngle, NAngle(0.0), NAngle(0.0), NAngle::FromDegrees(90.0), "TiltAngle");
    Add(&mMinSBEdgeBevel);
    Add(&mMinSBEdgeRimless);
    Add(&mMinSBEdgeGroove);
}

} // namespace NEdgeProfile
