/*
 * Builds the settings of a phase that has a single member block, whose group is added to the
 * phase's own.
 */
#include "process/NBackSafetyBevelMaterialSettings.h"

NBackSafetyBevelMaterialSettings::NBackSafetyBevelMaterialSettings() : NPhaseSettings("BackSafetyBevelling"), mSpiral(false)
{
    mGroup.Add(&mSpiral.mGroup);
}

std::unique_ptr<NPhaseSettings> NBackSafetyBevelMaterialSettings::CreateNew() const
{
    return std::make_unique<NBackSafetyBevelMaterialSettings>();
}
