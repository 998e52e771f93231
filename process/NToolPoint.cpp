/*
 * Sets names, limits and defaults of a contour point's parameters and copies them between points.
 */
#include "process/NToolPoint.h"

#include <climits>

NToolPoint::NToolPoint()
{
    mType.Init(0, 0, INT_MAX, "Type");
    mR.Init(0, 0, 30, "R");
    mZ.Init(0, 0, 200, "Z");
    mRLabel.Init("", "RLabel");
    mZLabel.Init("", "ZLabel");
}

// Delegating first gives the parameters their set-up before the assignment reads or writes them.
NToolPoint::NToolPoint(const NToolPoint& other) : NToolPoint()
{
    *this = other;
}

NToolPoint& NToolPoint::operator=(const NToolPoint& other)
{
    if (this == &other) {
        return *this;
    }
    mType = other.mType;
    mR = other.mR;
    mZ = other.mZ;
    // Value and default travel separately, so a label that differs from its default still does in
    // the copy.
    mRLabel = other.mRLabel.GetValue();
    mRLabel.mDefault = other.mRLabel.mDefault;
    mZLabel = other.mZLabel.GetValue();
    mZLabel.mDefault = other.mZLabel.mDefault;
    return *this;
}
