#pragma once

#include "job/NLensProfilePointBase.h"

namespace NEdgeProfile {

// A point about which a profile is turned, by its tilt.
class NLensProfileReference : public NLensProfilePointBase {
public:
    NLensProfileReference();
    NLensProfileReference(const NLensProfileReference& other);
    NLensProfileReference& operator=(const NLensProfileReference& other);

    NAngleParam Tilt;
};

} // namespace NEdgeProfile
