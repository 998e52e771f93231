/*
 * Places one spiral tool block in the phase's group; a new phase copies nothing from this one.
 */
#include "process/NDryPolishMaterialSettings.h"

NDryPolishMaterialSettings::NDryPolishMaterialSettings() : NPhaseSettings("DryPolishing"), mSpiral(false)
{
    mGroup.Add(&mSpiral.mGroup);
}

std::unique_ptr<NPhaseSettings> NDryPolishMaterialSettings::CreateNew() const
{
    return std::make_unique<NDryPolishMaterialSettings>();
}
