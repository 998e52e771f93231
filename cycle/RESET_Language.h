/*
 * Supplies the RESET state's class name and its texts through DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class RESET_Language : public NUtils::NWLanguageDefinition {
public:
    RESET_Language() : NWLanguageDefinition("ZDR", "RESET") {}

protected:
    void DefineText() override;
};
