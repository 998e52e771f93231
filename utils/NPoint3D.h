#pragma once

#include "utils/NPoint2D.h"

namespace NUtils {

class NPoint3D : public NPoint2D {
public:
    NPoint3D() = default;
    NPoint3D(const NAngle& angle, double radius, double z) : NPoint2D(angle, radius), mZ(z) {}
    // x and y are recomputed from angle and radius, never copied: they follow the polar form.
    NPoint3D(const NPoint3D& other) : NPoint2D(other.mAngle, other.mRadius), mZ(other.mZ)
    {
        mTag = other.mTag;
    }
    NPoint3D& operator=(const NPoint3D&) = default;

    double mZ = 0.0;
};

} // namespace NUtils
