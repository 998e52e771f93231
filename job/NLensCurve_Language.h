/*
 * Passes the names NJob and NLensCurve to the language definition base and overrides its
 * DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NLensCurve_Language : public NUtils::NWLanguageDefinition {
public:
    NLensCurve_Language() : NUtils::NWLanguageDefinition("NJob", "NLensCurve") {}

protected:
    void DefineText() override;
};

} // namespace NJob
