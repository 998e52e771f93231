/*
 * Ties the name pair "ZDR" and "NCommPreferences" to the texts DefineText sets.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NCommPreferences_Language : public NUtils::NWLanguageDefinition {
public:
    NCommPreferences_Language() : NWLanguageDefinition("ZDR", "NCommPreferences") {}

protected:
    void DefineText() override;
};
