/*
 * Registers the host link page's texts, such as its "cycle not running" error.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageCycleHostLinks_Language : public NUtils::NWLanguageDefinition {
public:
    PageCycleHostLinks_Language() : NWLanguageDefinition("ZDR", "PageCycleHostLinks") {}

protected:
    void DefineText() override;
};
