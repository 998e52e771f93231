/*
 * Declares the support page's text class, whose DefineText sets the label texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageSupport_Language : public NUtils::NWLanguageDefinition {
public:
    PageSupport_Language() : NWLanguageDefinition("ZDR", "PageSupport") {}

protected:
    void DefineText() override;
};
