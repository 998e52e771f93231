/*
 * Names the language section "NDcs", "NDcsOptions" and leaves its texts to DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NDcsOptions_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsOptions_Language() : NWLanguageDefinition("NDcs", "NDcsOptions") {}

protected:
    void DefineText() override;
};
