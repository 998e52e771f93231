#pragma once

#include "tracer/CommonTrace.h"
#include "tracer/NContourShape.h"

#include <array>
#include <cstdint>

// Turns a known outline into the counts the board's encoders would give while the
// stylus follows it: the reverse of the core's point conversion, with the arm
// geometry of the simulated instrument (which a calibration is meant to find).
class NContourModel {
public:
    struct Geometry {
        double armPivotOffset = 0.0;
        int32_t sizeOff1 = 0;
        int32_t sizeOff2 = 0;
        double patternSizeOff = 0.0;
        double lensSizeOff = 0.0;
    };

    NContourModel(NContourShape shape, uint8_t object);

    void SetGeometry(const Geometry& geometry) { mGeometry = geometry, Forget(); }
    const Geometry& GetGeometry() const { return mGeometry; }
    // Nominal stylus height, bevel counts.
    void SetStylusHeight(int32_t counts) { mStylusHeight = counts, Forget(); }
    void SetObject(uint8_t object)
    {
        if (object != mObject) {
            mObject = object, Forget();
        }
    }
    uint8_t GetObject() const { return mObject; }
    const NContourShape& GetShape() const { return mShape; }

    // The reading at angle position `position` (0..399), reading number `n`.
    MeasuredPoint ReadingAt(int position, int n) const;
    // The stylus tip radius the core compensates for this object, mm.
    static double TipRadius(uint8_t object);

private:
    void Forget() { mKnown.fill(false); }
    MeasuredPoint Compute(int position) const;

    // Readings repeat the positions of one turn; each is worked out once.
    mutable std::array<MeasuredPoint, 400> mCache{};
    mutable std::array<bool, 400> mKnown{};
    NContourShape mShape;
    uint8_t mObject;
    Geometry mGeometry;
    int32_t mStylusHeight = 845;
};
