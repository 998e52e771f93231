/*
 * Builds the "Roughing" block from one spiral tool block, with twoPhaseZTakeOff off.
 */
#include "process/NRoughMaterialSettings.h"

NRoughMaterialSettings::NRoughMaterialSettings() : NPhaseSettings("Roughing"), mSpiral(false)
{
    mGroup.Add(&mSpiral.mGroup);
}

std::unique_ptr<NPhaseSettings> NRoughMaterialSettings::CreateNew() const
{
    return std::make_unique<NRoughMaterialSettings>();
}
