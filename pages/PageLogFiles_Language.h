/*
 * Hands the identifiers "ZDR" and "PageLogFiles" to the language base and overrides DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageLogFiles_Language : public NUtils::NWLanguageDefinition {
public:
    PageLogFiles_Language() : NWLanguageDefinition("ZDR", "PageLogFiles") {}

protected:
    void DefineText() override;
};
