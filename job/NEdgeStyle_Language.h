/*
 * Declares the edge style's message table under the identity "NJob" and "NEdgeStyle".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NEdgeStyle_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgeStyle_Language() : NUtils::NWLanguageDefinition("NJob", "NEdgeStyle") {}

protected:
    void DefineText() override;
};

} // namespace NJob
