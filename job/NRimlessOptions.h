#pragma once

#include "params/NParamGroup.h"
#include "params/NUIIntParam.h"

namespace NEdgeProfile {

// How a rimless edge is traced.
class NRimlessOptions : public NUtils::NParamGroup {
public:
    explicit NRimlessOptions(NUtils::NParamGroup* parent);

    NUIIntParam mTimeBtwPoints;
    NUIIntParam mSmoothingPasses;
};

} // namespace NEdgeProfile
