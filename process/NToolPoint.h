#pragma once

#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"

// One point of a tool's cutting contour: radius R and height Z along the tool axis
// (mm) with its point type. Out-of-range values are kept and marked not valid.
class NToolPoint {
public:
    NToolPoint();
    // Every parameter with its value, flags, limits and default.
    NToolPoint(const NToolPoint& other);
    NToolPoint& operator=(const NToolPoint& other);
    virtual ~NToolPoint() = default;

    NIntParam mType;
    NDoubleParam mR;
    NDoubleParam mZ;
    NStringParam mRLabel;
    NStringParam mZLabel;
};
