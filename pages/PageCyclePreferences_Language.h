/*
 * Declares the text definition for "PageCyclePreferences", whose DefineText supplies the job
 * command failure texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageCyclePreferences_Language : public NUtils::NWLanguageDefinition {
public:
    PageCyclePreferences_Language() : NWLanguageDefinition("ZDR", "PageCyclePreferences") {}

protected:
    void DefineText() override;
};
