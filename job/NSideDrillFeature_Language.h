/*
 * Ties the message texts that DefineText supplies to the pair "NJob" and "NSideDrillFeature".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NSideDrillFeature_Language : public NUtils::NWLanguageDefinition {
public:
    NSideDrillFeature_Language() : NUtils::NWLanguageDefinition("NJob", "NSideDrillFeature") {}

protected:
    void DefineText() override;
};

} // namespace NJob
