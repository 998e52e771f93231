#pragma once

#include "job/NSphere.h"

namespace NEdgeProfile {

// One angular sector of a probed surface with the sphere fitted to it; the angles are
// radians in [0, 2 pi). The sphere is not owned.
class NLensCurveSector {
public:
    NLensCurveSector(const NSphere* sphere, double start, double end) : mSphere(sphere), mStart(start), mEnd(end) {}
    virtual ~NLensCurveSector() = default;

    const NSphere* mSphere;
    double mStart;
    double mEnd;
};

} // namespace NEdgeProfile
