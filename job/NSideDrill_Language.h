/*
 * Ties the message texts that DefineText supplies to the pair "NJob" and "NSideDrill".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NSideDrill_Language : public NUtils::NWLanguageDefinition {
public:
    NSideDrill_Language() : NUtils::NWLanguageDefinition("NJob", "NSideDrill") {}

protected:
    void DefineText() override;
};

} // namespace NJob
