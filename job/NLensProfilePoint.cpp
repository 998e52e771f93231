/*
 * Adds a kind to the base's position and makes the point copyable, which the base forbids, so that
 * segments can hold points in a vector.
 */
#include "job/NLensProfilePoint.h"

#include <climits>

namespace NEdgeProfile {

NLensProfilePoint::NLensProfilePoint()
{
    PointType.Init(0, 0, INT_MAX, "PointType");
}

NLensProfilePoint::NLensProfilePoint(const NLensProfilePoint& other) : NLensProfilePoint()
{
    *this = other;
}

NLensProfilePoint& NLensProfilePoint::operator=(const NLensProfilePoint& other)
{
    if (this != &other) {
        CopyPosition(other);
        PointType.SetValue(other.PointType.GetValue(), false, nullptr, false);
    }
    return *this;
}

} // namespace NEdgeProfile
