/*
 * Defines the catalog's single text under the same pair of names that CatalogClass carries.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NToolCatalog_Language : public NUtils::NWLanguageDefinition {
public:
    NToolCatalog_Language() : NUtils::NWLanguageDefinition("NTool", "NToolCatalog") {}

protected:
    void DefineText() override { SetText("NONE_AVAILABLE", "NONE AVAILABLE"); }
};
