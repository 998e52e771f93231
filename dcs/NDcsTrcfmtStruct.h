#pragma once

#include <cstdint>

// One binary trace format the tracer offers to its peer, one TRCFMT record of the
// initialisation answer each.
struct NDcsTrcfmtStruct {
    // 1 to 4; 0 when the options' list has no selection.
    int32_t mFormat = 0;
    // 400 or 800.
    int32_t mPoints = 0;
    // 'E' even, 'U' uneven, 'C' creative.
    char mAngle = 0;
    // Always 'B'.
    char mEye = 'B';

    bool operator==(const NDcsTrcfmtStruct& other) const
    {
        return mFormat == other.mFormat && mPoints == other.mPoints && mAngle == other.mAngle && mEye == other.mEye;
    }
};
