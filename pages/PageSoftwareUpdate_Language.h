/*
 * Gives the software update page its text class, whose DefineText supplies the page's texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageSoftwareUpdate_Language : public NUtils::NWLanguageDefinition {
public:
    PageSoftwareUpdate_Language() : NWLanguageDefinition("Q7", "PageSoftwareUpdate") {}

protected:
    void DefineText() override;
};
