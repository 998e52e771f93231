#pragma once

#include "params/NParamGroup.h"

namespace NEdgeProfile {

// Drilling has no options yet; the group keeps its place in the tree of options.
class NDrillOptions : public NUtils::NParamGroup {
public:
    explicit NDrillOptions(NUtils::NParamGroup* parent) : NUtils::NParamGroup("Drill", parent) {}
};

} // namespace NEdgeProfile
