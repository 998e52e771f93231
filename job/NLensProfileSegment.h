#pragma once

#include "job/NLensProfilePoint.h"

#include <vector>

namespace NEdgeProfile {

// An ordered run of profile points, held by value.
class NLensProfileSegment {
public:
    virtual ~NLensProfileSegment() = default;

    std::vector<NLensProfilePoint> mPoints;
};

} // namespace NEdgeProfile
