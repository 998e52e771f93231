/*
 * Measures heights on the fitted sphere relative to its height at the centre; without a sphere,
 * offset and sag are both 0.
 */
#include "job/NLensCurveProbed.h"

#include <cmath>

namespace NEdgeProfile {

double NLensCurveProbed::GetZoffset() const
{
    if (mSphere == nullptr) {
        return 0.0;
    }
    return mSphere->GetZ(NUtils::NPoint2D(NAngle(0.0), 0.0));
}

double NLensCurveProbed::GetSag(const NAngle& angle, double radius, bool /*front*/) const
{
    if (mSphere == nullptr) {
        return 0.0;
    }
    return mSphere->GetZ(NUtils::NPoint2D(angle, radius)) - GetZoffset();
}

} // namespace NEdgeProfile
