/*
 * Passes the names "NJob" and "NLens" to the language base and overrides DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NLens_Language : public NUtils::NWLanguageDefinition {
public:
    NLens_Language() : NUtils::NWLanguageDefinition("NJob", "NLens") {}

protected:
    void DefineText() override;
};

} // namespace NJob
