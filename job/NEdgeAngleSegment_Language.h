/*
 * Ties the NEdgeAngleSegment texts to the NJob scope; DefineText supplies messages for boundaries,
 * type and modifier.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NEdgeAngleSegment_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgeAngleSegment_Language() : NUtils::NWLanguageDefinition("NJob", "NEdgeAngleSegment") {}

protected:
    void DefineText() override;
};

} // namespace NJob
