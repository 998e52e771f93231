/*
 * Extends the point by a tilt of at most half a turn either way and gives it value copying.
 */
#include "job/NLensProfileReference.h"

namespace NEdgeProfile {

namespace {

constexpr double PI = NAngle::TWO_PI / 2.0;

} // namespace

NLensProfileReference::NLensProfileReference()
{
    Tilt.InitAngle(NAngle(0.0), NAngle(-PI), NAngle(PI), "Tilt");
}

// The default constructor first sets up this object's own ranges and observers; the assignment
// then copies values only.
NLensProfileReference::NLensProfileReference(const NLensProfileReference& other) : NLensProfileReference()
{
    *this = other;
}

NLensProfileReference& NLensProfileReference::operator=(const NLensProfileReference& other)
{
    if (this != &other) {
        CopyPosition(other);
        Tilt.SetValue(other.Tilt.GetValue(), false, nullptr, false, true);
    }
    return *this;
}

} // namespace NEdgeProfile
