/*
 * Ties a spiral tool block to the phase's group and makes new phases with initial values.
 */
#include "process/NFinishMaterialSettings.h"

NFinishMaterialSettings::NFinishMaterialSettings() : NPhaseSettings("Finishing"), mSpiral(false)
{
    mGroup.Add(&mSpiral.mGroup);
}

std::unique_ptr<NPhaseSettings> NFinishMaterialSettings::CreateNew() const
{
    return std::make_unique<NFinishMaterialSettings>();
}
