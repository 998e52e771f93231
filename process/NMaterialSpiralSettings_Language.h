/*
 * Holds the texts behind the spiral method labels; the keys, including Z-DIRECTION with its
 * hyphen, must match those the settings constructor asks for.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

// The names of the spiral methods.
class NMaterialSpiralSettings_Language : public NUtils::NWLanguageDefinition {
public:
    NMaterialSpiralSettings_Language() : NUtils::NWLanguageDefinition("NTool", "NMaterialSpiralSettings") {}

protected:
    void DefineText() override
    {
        SetText("STANDARD", "Standard");
        SetText("Z-DIRECTION", "Z-Direction");
        SetText("STEPPING", "Stepping");
        SetText("2_PHASE", "2 Phase");
        SetText("CARVING", "Carving");
    }
};
