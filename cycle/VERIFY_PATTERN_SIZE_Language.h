/*
 * Texts of the pattern size check, whose DONE line reports circumferences and deviation.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class VERIFY_PATTERN_SIZE_Language : public NUtils::NWLanguageDefinition {
public:
    VERIFY_PATTERN_SIZE_Language() : NWLanguageDefinition("ZDR", "VERIFY_PATTERN_SIZE") {}

protected:
    void DefineText() override;
};
