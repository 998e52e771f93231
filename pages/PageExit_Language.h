/*
 * Language definition of PageExit; its texts are set in PageExit.cpp.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageExit_Language : public NUtils::NWLanguageDefinition {
public:
    PageExit_Language() : NWLanguageDefinition("ZDR", "PageExit") {}

protected:
    void DefineText() override;
};
