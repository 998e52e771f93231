#pragma once

#include "utils/NAngle.h"

#include <cmath>
#include <cstdint>

namespace NUtils {

// A point given in polar form; x and y are computed once, at construction.
class NPoint2D {
public:
    NPoint2D() = default;
    NPoint2D(const NAngle& angle, double radius)
        : mAngle(angle), mRadius(radius),
          mX(radius * std::cos(angle.GetRadians())), mY(radius * std::sin(angle.GetRadians())) {}
    NPoint2D(const NPoint2D&) = default;
    NPoint2D& operator=(const NPoint2D&) = default;
    virtual ~NPoint2D() = default;

    NAngle mAngle;
    double mRadius = 0.0;
    double mX = 0.0;
    double mY = 0.0;
    int32_t mTag = 0;
};

} // namespace NUtils
