/*
 * Describes a straight cutter tilted by mAngle as five points spread along its length, starting
 * from the point (radius, z). Its middle is the cutting point, whose height GetCuttingZ supplies
 * to the profile as well. The dimensions are read from the parameters at each call, so a profile
 * taken earlier does not follow later changes.
 */
#include "process/NAngledTool.h"

#include "utils/NAngle.h"

#include <cmath>

namespace {

constexpr int POSITIVE_CONTOUR = 0x1000;
constexpr int POSITIVE_CUT = 0x1020;
constexpr int NEGATIVE_CONTOUR = 0x2000;
constexpr int NEGATIVE_CUT = 0x2010;

double Radians(double degrees)
{
    return degrees * NAngle::TWO_PI / 360.0;
}

} // namespace

NAngledTool::NAngledTool(const std::string& name) : NTool("ANGLED", name)
{
    mAngle.InitAngle(NAngle(0.0), NAngle(-NAngle::TWO_PI / 2), NAngle(NAngle::TWO_PI / 2), "angle");
    mAngle.SetUILabel("Angle");
    mDimensions.Add(&mAngle);
}

std::unique_ptr<NTool> NAngledTool::CreateNew(std::string name) const
{
    auto tool = std::make_unique<NAngledTool>(name);
    CopyInto(*tool);
    // CopyInto comes from NTool and is not extended here, so each field this class adds needs its
    // own copy line.
    tool->mAngle = mAngle;
    return tool;
}

double NAngledTool::GetCuttingZ() const
{
    const double z = mZ.GetValue();
    const double halfLength = mLength.GetValue() * 0.5;
    const double degrees = mAngle.GetDegrees();
    // The cosine of 90 - |angle| is the sine of |angle|. With z 100, length 20 and 30 degrees the
    // offset is 10 * 0.5 = 5, giving 95; at -30 degrees it gives 105.
    const double offset = halfLength * std::cos(Radians(90.0 - std::fabs(degrees)));
    return degrees < 0 ? z + offset : z - offset;
}

NToolProfile NAngledTool::GetToolProfile() const
{
    NToolProfile profile;
    const double a = mAngle.GetValue();
    // An untilted cutter has an empty profile, so callers must cope with no points. The else
    // branch below is thus left with negative angles.
    if (a == 0.0) {
        return profile;
    }
    const double z = mZ.GetValue();
    const double r = mRadius.GetValue();
    const double length = mLength.GetValue();
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double quarter = length * 0.25;
    const double threeQuarters = length * 3 * 0.25;
    // This equals half the length times cos(a), the radial distance to the middle: 5 for length 20
    // at 60 degrees. Beyond 90 degrees it turns negative, as c does.
    const double h = (length * 0.5) * std::sin(Radians(90.0 - std::fabs(mAngle.GetDegrees())));
    const double cuttingZ = GetCuttingZ();
    NToolPoint scratch;
    // The order flips with the sign so that z falls from the first point to the last in both
    // branches: a negative sine puts the far end above z.
    if (a > 0) {
        AddPoint(profile, scratch, r, z, POSITIVE_CONTOUR);
        AddPoint(profile, scratch, r - quarter * c, z - quarter * s, POSITIVE_CONTOUR);
        AddPoint(profile, scratch, r - h, cuttingZ, POSITIVE_CUT);
        AddPoint(profile, scratch, r - threeQuarters * c, z - threeQuarters * s, POSITIVE_CONTOUR);
        AddPoint(profile, scratch, r - length * c, z - length * s, POSITIVE_CONTOUR);
    } else {
        AddPoint(profile, scratch, r - length * c, z - length * s, NEGATIVE_CONTOUR);
        AddPoint(profile, scratch, r - threeQuarters * c, z - threeQuarters * s, NEGATIVE_CONTOUR);
        AddPoint(profile, scratch, r - h, cuttingZ, NEGATIVE_CUT);
        AddPoint(profile, scratch, r - quarter * c, z - quarter * s, NEGATIVE_CONTOUR);
        AddPoint(profile, scratch, r, z, NEGATIVE_CONTOUR);
    }
    return profile;
}
