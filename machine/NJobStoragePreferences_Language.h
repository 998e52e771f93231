/*
 * Declares the text table bound to the class name "NJobStoragePreferences"; DefineText fills its
 * entries.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NJobStoragePreferences_Language : public NUtils::NWLanguageDefinition {
public:
    NJobStoragePreferences_Language() : NWLanguageDefinition("ZDR", "NJobStoragePreferences") {}

protected:
    void DefineText() override;
};
