#pragma once

#include "params/NParamGroup.h"
#include "params/NUIAngleParam.h"
#include "params/NUIDoubleParam.h"

namespace NEdgeProfile {

// How a safety bevel is cut for each edge kind. The front and the back bevel each have
// their own set.
class NSBOptions : public NUtils::NParamGroup {
public:
    NSBOptions(const char* name, NUtils::NParamGroup* parent);

    NUIDoubleParam mMinSBEdgeBevel;
    NUIDoubleParam mMinSBEdgeRimless;
    NUIDoubleParam mMinSBEdgeGroove;
    // Read by the profiles directly; not part of the group.
    NUIAngleParam mTiltAngle;
};

} // namespace NEdgeProfile
