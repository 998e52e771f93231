/*
 * Gives the segment's text table its identity, "NJob" and "NEdgeStyleSegment", for lookups by key.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NEdgeStyleSegment_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgeStyleSegment_Language() : NUtils::NWLanguageDefinition("NJob", "NEdgeStyleSegment") {}

protected:
    void DefineText() override;
};

} // namespace NJob
