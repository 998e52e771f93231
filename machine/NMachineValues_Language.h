/*
 * Hands "ZDR" and "NMachineValues" to its base and supplies texts through DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NMachineValues_Language : public NUtils::NWLanguageDefinition {
public:
    NMachineValues_Language() : NWLanguageDefinition("ZDR", "NMachineValues") {}

protected:
    void DefineText() override;
};
