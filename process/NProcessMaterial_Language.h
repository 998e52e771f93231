/*
 * Supplies the texts of NProcessMaterial: the error for a phase it does not have, and display
 * names keyed by phase type.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

// Besides its error, the display names of the phase types.
class NProcessMaterial_Language : public NUtils::NWLanguageDefinition {
public:
    NProcessMaterial_Language() : NUtils::NWLanguageDefinition("NTool", "NProcessMaterial") {}

protected:
    void DefineText() override
    {
        SetText("PHASE_NOT_FOUND", "Phase <%PHASE_NAME%> doesn't exist.");
        // Key first, shown text second; they differ only by blanks, as in "WetPolishing" and "Wet
        // Polishing". Changing a key breaks every lookup that uses it.
        SetText("Roughing", "Roughing");
        SetText("Finishing", "Finishing");
        SetText("WetPolishing", "Wet Polishing");
        SetText("DryPolishing", "Dry Polishing");
        SetText("FrontSafetyBevelling", "Front Safety Bevelling");
        SetText("BackSafetyBevelling", "Back Safety Bevelling");
        SetText("Grooving", "Grooving");
        SetText("Shelving", "Shelving");
        SetText("Drilling", "Drilling");
        SetText("AdvancedRoughing", "Advanced Roughing");
    }
};
