#pragma once

#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"

namespace NEdgeProfile {

// How a groove is placed on a thin edge.
class NGrooveOptions : public NUtils::NParamGroup {
public:
    explicit NGrooveOptions(NUtils::NParamGroup* parent);

    NUIBoolParam mCenterIfThinGroove;
    NUIDoubleParam mGrooveThinEdge;
    NUIDoubleParam mGrooveMinEdgeThick;
};

} // namespace NEdgeProfile
