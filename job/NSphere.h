#pragma once

#include "utils/NPoint2D.h"
#include "utils/NPoint3D.h"

namespace NEdgeProfile {

// A sphere fitted to a probed lens surface; a + b is its radius.
class NSphere {
public:
    NSphere() = default;
    NSphere(const NUtils::NPoint3D& centre, double a, double b) : mCentre(centre), mA(a), mB(b) {}
    virtual ~NSphere() = default;

    // The height of the sphere above p, on the cap nearer to the lens plane. Outside the
    // sphere's footprint the root is taken of the magnitude, so the result stays real.
    double GetZ(const NUtils::NPoint2D& p) const;

    NUtils::NPoint3D mCentre;
    double mA = 0.0;
    double mB = 0.0;
};

} // namespace NEdgeProfile
