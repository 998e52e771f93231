/*
 * Names the bird view's language class; its DefineText in PageBirdView.cpp sets no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageBirdView_Language : public NUtils::NWLanguageDefinition {
public:
    PageBirdView_Language() : NWLanguageDefinition("ZDR", "PageBirdView") {}

protected:
    void DefineText() override;
};
