/*
 * Calculates the readings that tracing a known contour would give, in counts, by running the arm's
 * geometry backwards. ReadingAt maps a position to one of 400 steps and keeps each result of
 * Compute. The kept results depend on the geometry and the stylus height, so a change to either
 * calls for an empty cache.
 */
#include "tracer/NContourModel.h"

#include "tracer/DataCorrections.h"
#include "tracer/TracerUnits.h"

#include <cmath>

namespace {

int32_t SizeCounts(const NContourModel::Geometry& g, double armAngle)
{
    // A larger arm angle gives a smaller size; at exactly ARM_ANGLE_BASE the result is sizeOff1,
    // rounded.
    return static_cast<int32_t>(
        std::lround((g.sizeOff1 / SIZE_COUNTS_PER_RADIAN + ARM_ANGLE_BASE - armAngle) * SIZE_COUNTS_PER_RADIAN));
}

} // namespace

NContourModel::NContourModel(NContourShape shape, uint8_t object) : mShape(std::move(shape)), mObject(object)
{
}

double NContourModel::TipRadius(uint8_t object)
{
    switch (object) {
    case OBJECT_PATTERN:
    case OBJECT_RIMLESS_LENS:
        return 2.6924;
    case OBJECT_BEVELED_LENS:
    case OBJECT_CALIB_PATTERN:
        return 3.175;
    // Zero sends Compute down its other branch, the one for frames.
    default:
        return 0.0;
    }
}

MeasuredPoint NContourModel::ReadingAt(int position, int n) const
{
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes
    // 399, and 400 becomes 0.
    const size_t index = static_cast<size_t>(((position % 400) + 400) % 400);
    if (!mKnown[index]) {
        mCache[index] = Compute(static_cast<int>(index));
        mKnown[index] = true;
    }
    MeasuredPoint reading = mCache[index];
    // Theta follows n, not the position, so it is set on the copy: n = 3 gives 240 wherever the
    // trace started.
    reading.Theta = n * 80;
    return reading;
}

MeasuredPoint NContourModel::Compute(int position) const
{
    const double angle = position * TRACE_ANGLE_STEP;
    const double base = mGeometry.armPivotOffset + 27.0;
    MeasuredPoint reading{0, 0, mStylusHeight};

    const double tip = TipRadius(mObject);
    if (tip > 0.0) {
        // The tip rolls along the outside; the core sees its innermost point.
        const double measured = mShape.OffsetRadiusAt(angle, tip) - tip;
        const bool lens = mObject == OBJECT_BEVELED_LENS;
        const double h = (mStylusHeight + mGeometry.sizeOff2) / BEVEL_COUNTS_PER_MM + ARM_LENGTH_BASE -
                         (lens ? 3.81 : 16.84);
        // The constants are 13.395 and 13.35 squared: length is the hypotenuse over h and that
        // sideways offset, whose angle is subtracted below. Each offset and its square have to
        // change together.
        const double length = std::sqrt(h * h + (lens ? 179.426025 : 178.2225));
        const double correction = lens ? mGeometry.lensSizeOff : mGeometry.patternSizeOff;
        const double a = std::asin((base + correction - measured) / length);
        const double a0 = a - std::asin((lens ? 13.395 : 13.35) / length);
        reading.Size = SizeCounts(mGeometry, a0);
        return reading;
    }

    const double radius = mShape.RadiusAt(angle);
    const double tipOffset = mObject == OBJECT_FRAME ? 0.5 + 0.045 : 0.5 + 0.149;
    const double horizontal = base + tipOffset - radius;
    const double nominalLength = (mStylusHeight + mGeometry.sizeOff2) / BEVEL_COUNTS_PER_MM + ARM_LENGTH_BASE;
    // Heights are relative to the point at angle 0. There depth is 0 and length equals
    // nominalLength, so Z comes out as mStylusHeight.
    const double referenceRadius = mShape.RadiusAt(0.0);
    const double reference = base + tipOffset - referenceRadius;
    const double top = std::sqrt(nominalLength * nominalLength - reference * reference);
    const double depth = mShape.DepthAt(radius * std::cos(angle), radius * std::sin(angle)) -
                         mShape.DepthAt(referenceRadius, 0.0);
    const double vertical = top - depth;
    const double length = std::hypot(horizontal, vertical);
    reading.Z = static_cast<int32_t>(
        std::lround((length - ARM_LENGTH_BASE) * BEVEL_COUNTS_PER_MM - mGeometry.sizeOff2));
    // Uses the length as it reads back from the rounded Z, so that Size and Z together lead back
    // to the same horizontal distance, up to the rounding of Size.
    const double quantised = (reading.Z + mGeometry.sizeOff2) / BEVEL_COUNTS_PER_MM + ARM_LENGTH_BASE;
    reading.Size = SizeCounts(mGeometry, std::asin(horizontal / quantised));
    return reading;
}
