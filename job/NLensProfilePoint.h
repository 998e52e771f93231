#pragma once

#include "job/NLensProfilePointBase.h"
#include "params/NIntParam.h"

namespace NEdgeProfile {

// A point of a profile segment; its kind says which part of the cut it belongs to.
class NLensProfilePoint : public NLensProfilePointBase {
public:
    NLensProfilePoint();
    NLensProfilePoint(const NLensProfilePoint& other);
    NLensProfilePoint& operator=(const NLensProfilePoint& other);

    NIntParam PointType;
};

} // namespace NEdgeProfile
