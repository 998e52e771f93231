/*
 * Ties the NEdgeAngle texts to the NJob scope; DefineText supplies the messages and type labels.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NEdgeAngle_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgeAngle_Language() : NUtils::NWLanguageDefinition("NJob", "NEdgeAngle") {}

protected:
    void DefineText() override;
};

} // namespace NJob
