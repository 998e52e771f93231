/*
 * Hands its base two fixed names and leaves the texts to DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageVerification_Language : public NUtils::NWLanguageDefinition {
public:
    PageVerification_Language() : NWLanguageDefinition("ZDR", "PageVerification") {}

protected:
    void DefineText() override;
};
