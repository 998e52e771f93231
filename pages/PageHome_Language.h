/*
 * Language definition of PageHome; DefineText is implemented in PageHome.cpp.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageHome_Language : public NUtils::NWLanguageDefinition {
public:
    PageHome_Language() : NWLanguageDefinition("ZDR", "PageHome") {}

protected:
    void DefineText() override;
};
