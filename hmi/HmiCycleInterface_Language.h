/*
 * Passes two fixed keys to its base and leaves supplying the texts to DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class HmiCycleInterface_Language : public NUtils::NWLanguageDefinition {
public:
    HmiCycleInterface_Language() : NWLanguageDefinition("ZDR", "HmiCycleInterface") {}

protected:
    void DefineText() override;
};
