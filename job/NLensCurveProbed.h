#pragma once

#include "job/NSphere.h"
#include "utils/NAngle.h"

namespace NEdgeProfile {

// A lens surface known from probing, through the sphere fitted to it (null: no probe
// data). The sphere is not owned.
class NLensCurveProbed {
public:
    NLensCurveProbed() = default;
    explicit NLensCurveProbed(const NSphere* sphere) : mSphere(sphere) {}
    virtual ~NLensCurveProbed() = default;

    double GetZoffset() const;
    // Height above the surface's vertex at the polar position; the flag does not change it.
    double GetSag(const NAngle& angle, double radius, bool front) const;

    const NSphere* mSphere = nullptr;
};

} // namespace NEdgeProfile
