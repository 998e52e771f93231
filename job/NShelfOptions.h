#pragma once

#include "params/NParamGroup.h"
#include "params/NUIAngleParam.h"

namespace NEdgeProfile {

// How far a shelf may be tilted.
class NShelfOptions : public NUtils::NParamGroup {
public:
    explicit NShelfOptions(NUtils::NParamGroup* parent);

    NUIAngleParam mMaxTiltShelf;
};

} // namespace NEdgeProfile
