#pragma once

#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"

namespace NEdgeProfile {

// How a bevel is shaped on a thin edge.
class NBevelOptions : public NUtils::NParamGroup {
public:
    explicit NBevelOptions(NUtils::NParamGroup* parent);

    NUIBoolParam mCenterIfThinBevel;
    NUIDoubleParam mBevelFrontMin;
    NUIDoubleParam mBevelBackMin;
    NUIDoubleParam mBevelMinEdgeThick;
};

} // namespace NEdgeProfile
