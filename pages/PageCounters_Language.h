/*
 * Registers the counter page's texts, of which DefineText currently sets none.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageCounters_Language : public NUtils::NWLanguageDefinition {
public:
    PageCounters_Language() : NWLanguageDefinition("ZDR", "PageCounters") {}

protected:
    void DefineText() override;
};
