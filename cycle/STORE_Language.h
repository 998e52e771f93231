/*
 * Supplies the STORE state's class name and its texts through DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class STORE_Language : public NUtils::NWLanguageDefinition {
public:
    STORE_Language() : NWLanguageDefinition("ZDR", "STORE") {}

protected:
    void DefineText() override;
};
