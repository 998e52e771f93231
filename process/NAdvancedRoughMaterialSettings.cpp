/*
 * Builds one phase's settings from two member blocks, whose groups are added to the phase's own
 * group and are reached through it.
 */
#include "process/NAdvancedRoughMaterialSettings.h"

NAdvancedRoughMaterialSettings::NAdvancedRoughMaterialSettings() : NPhaseSettings("AdvancedRoughing"), mSpiral(false)
{
    mGroup.Add(&mSpiral.mGroup);
    mGroup.Add(&mAdvancedRoughing.mGroup);
}

std::unique_ptr<NPhaseSettings> NAdvancedRoughMaterialSettings::CreateNew() const
{
    return std::make_unique<NAdvancedRoughMaterialSettings>();
}
