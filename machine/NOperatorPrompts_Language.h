/*
 * Hands "ZDR" and "NOperatorPrompts" to its base and supplies texts through DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NOperatorPrompts_Language : public NUtils::NWLanguageDefinition {
public:
    NOperatorPrompts_Language() : NWLanguageDefinition("ZDR", "NOperatorPrompts") {}

protected:
    void DefineText() override;
};
