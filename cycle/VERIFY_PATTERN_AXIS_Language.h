/*
 * Texts of the pattern axis check, whose DONE line reports two slopes.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class VERIFY_PATTERN_AXIS_Language : public NUtils::NWLanguageDefinition {
public:
    VERIFY_PATTERN_AXIS_Language() : NWLanguageDefinition("ZDR", "VERIFY_PATTERN_AXIS") {}

protected:
    void DefineText() override;
};
