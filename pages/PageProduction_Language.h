/*
 * Declares the "PageProduction" text table of "ZDR"; DefineText supplies its texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageProduction_Language : public NUtils::NWLanguageDefinition {
public:
    PageProduction_Language() : NWLanguageDefinition("ZDR", "PageProduction") {}

protected:
    void DefineText() override;
};
