/*
 * Passes "ZDR" and "PageDiagnostics" to the language base class and sets no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageDiagnostics_Language : public NUtils::NWLanguageDefinition {
public:
    PageDiagnostics_Language() : NWLanguageDefinition("ZDR", "PageDiagnostics") {}

protected:
    void DefineText() override {}
};
