/*
 * Declares the text definition for "PageCycleMessage", whose entries are supplied by DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageCycleMessage_Language : public NUtils::NWLanguageDefinition {
public:
    PageCycleMessage_Language() : NWLanguageDefinition("ZDR", "PageCycleMessage") {}

protected:
    void DefineText() override;
};
