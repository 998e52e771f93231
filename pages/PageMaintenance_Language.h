/*
 * Hands the identifiers "ZDR" and "PageMaintenance" to the language base and overrides DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageMaintenance_Language : public NUtils::NWLanguageDefinition {
public:
    PageMaintenance_Language() : NWLanguageDefinition("ZDR", "PageMaintenance") {}

protected:
    void DefineText() override;
};
