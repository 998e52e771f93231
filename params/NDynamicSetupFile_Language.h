/*
 * Supplies the message texts for the error keys that a setup file throws when loading fails.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NUtils {

class NDynamicSetupFile_Language : public NWLanguageDefinition {
public:
    NDynamicSetupFile_Language() : NWLanguageDefinition("NUtils", "NDynamicSetupFile") {}

protected:
    void DefineText() override;
};

} // namespace NUtils
