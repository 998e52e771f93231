/*
 * Computes a fitted sphere's height over a point in the plane.
 */
#include "job/NSphere.h"

#include <cmath>

namespace NEdgeProfile {

double NSphere::GetZ(const NUtils::NPoint2D& p) const
{
    const double radius = mA + mB;
    // The centre's x and y follow its polar form.
    const double cx = mCentre.mRadius * std::cos(mCentre.mAngle.GetRadians());
    const double cy = mCentre.mRadius * std::sin(mCentre.mAngle.GetRadians());
    const double dx = p.mX - cx;
    const double dy = p.mY - cy;
    const double s = std::sqrt(std::fabs(radius * radius - dx * dx - dy * dy));
    const double upper = mCentre.mZ + s;
    const double lower = mCentre.mZ - s;
    // Centre height 4, radius 5 and a point 3 off the centre give 8 and 0, so 0 is returned.
    return std::fabs(upper) < std::fabs(lower) ? upper : lower;
}

} // namespace NEdgeProfile
