/*
 * Hands "ZDR" and "NMachine" to its base and supplies texts through DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NMachine_Language : public NUtils::NWLanguageDefinition {
public:
    NMachine_Language() : NWLanguageDefinition("ZDR", "NMachine") {}

protected:
    void DefineText() override;
};
