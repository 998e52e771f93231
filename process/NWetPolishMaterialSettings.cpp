/*
 * Extends the common phase settings with a spiral tool's group.
 */
#include "process/NWetPolishMaterialSettings.h"

NWetPolishMaterialSettings::NWetPolishMaterialSettings() : NPhaseSettings("WetPolishing"), mSpiral(false)
{
    mGroup.Add(&mSpiral.mGroup);
}

// Returns fresh settings, not a copy of this object's values.
std::unique_ptr<NPhaseSettings> NWetPolishMaterialSettings::CreateNew() const
{
    return std::make_unique<NWetPolishMaterialSettings>();
}
