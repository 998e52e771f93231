/*
 * Describes a wheel with a V-shaped groove as six points, from the upper end through the apex at
 * (radius, z) to the lower end. The groove's width follows from its angle and from the distance
 * between the apex radius and mRimlessRadius. Nothing is cached, so each call reflects the current
 * parameters.
 */
#include "process/NBevelTool.h"

#include "utils/NAngle.h"

#include <cmath>

namespace {

constexpr int CONTOUR = 0x200;
constexpr int APEX = 0x202;
constexpr int END = 0x300;

} // namespace

NBevelTool::NBevelTool(const std::string& name) : NTool("BEVEL", name)
{
    mAngle.InitAngle(NAngle(0.0), NAngle(0.0), NAngle(NAngle::TWO_PI / 2), "angle");
    mAngle.SetUILabel("Angle");
    mRimlessRadius.Init(0, 0, 11, "rimlessRadius");
    mRimlessRadius.SetUILabel("RimlessRadius");
    mFrontRimless.Init(0, 0, 11, "frontRimless");
    mFrontRimless.SetUILabel("FrontRimless");
    mDimensions.Add(&mAngle);
    mDimensions.Add(&mRimlessRadius);
    mDimensions.Add(&mFrontRimless);
}

std::unique_ptr<NTool> NBevelTool::CreateNew(std::string name) const
{
    auto tool = std::make_unique<NBevelTool>(name);
    CopyInto(*tool);
    // CopyInto belongs to NTool; the three dimensions added by this class have to be copied one by
    // one.
    tool->mAngle = mAngle;
    tool->mRimlessRadius = mRimlessRadius;
    tool->mFrontRimless = mFrontRimless;
    return tool;
}

// Degenerate dimensions give degenerate points (0 / 0 at the apex side): the profile
// describes the tool as it is set up and checks nothing.
NToolProfile NBevelTool::GetToolProfile() const
{
    const double z = mZ.GetValue();
    const double r = mRadius.GetValue();
    const double length = mLength.GetValue();
    const double d = mRimlessRadius.GetValue();
    const double g = mFrontRimless.GetValue();
    const double halfTan = std::tan(mAngle.GetValue() * 0.5);
    // Half the groove's width at radius d. With d 10, r 4 and an angle of 90 degrees, halfTan is 1
    // and f is 6, so the groove runs from z + 6 to z - 6.
    const double f = (d - r) * halfTan;
    NToolProfile profile;
    NToolPoint scratch;
    AddPoint(profile, scratch, d, z + f + g, END);
    AddPoint(profile, scratch, d, z + f, CONTOUR);
    // The middle of the upper flank: with the same numbers (7, z + 3), halfway between (10, z + 6)
    // and (4, z).
    AddPoint(profile, scratch, r + (f * 0.5) / halfTan, z + f * 0.5, CONTOUR);
    AddPoint(profile, scratch, r, z, APEX);
    AddPoint(profile, scratch, d, z - f, CONTOUR);
    // Measured down from the first point, so the two ends lie exactly length apart.
    AddPoint(profile, scratch, d, z + f + g - length, END);
    return profile;
}
