/*
 * Declares the text class under whose name the verification labels are defined.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NVerificationPreferences_Language : public NUtils::NWLanguageDefinition {
public:
    NVerificationPreferences_Language() : NWLanguageDefinition("ZDR", "NVerificationPreferences") {}

protected:
    void DefineText() override;
};
