/*
 * Hangs the drill tool block into the phase's group; a new phase starts with initial values.
 */
#include "process/NDrillMaterialSettings.h"

NDrillMaterialSettings::NDrillMaterialSettings() : NPhaseSettings("Drilling")
{
    mGroup.Add(&mDrillTool.mGroup);
}

std::unique_ptr<NPhaseSettings> NDrillMaterialSettings::CreateNew() const
{
    return std::make_unique<NDrillMaterialSettings>();
}
