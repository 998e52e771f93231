/*
 * Hands "ZDR" and "NPreferences" to its base; DefineText is empty, so it adds no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NPreferences_Language : public NUtils::NWLanguageDefinition {
public:
    NPreferences_Language() : NWLanguageDefinition("ZDR", "NPreferences") {}

protected:
    void DefineText() override {}
};
