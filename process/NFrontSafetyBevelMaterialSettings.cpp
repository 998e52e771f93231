/*
 * Sets up the phase with one spiral tool block in its group; a new phase takes over no values from
 * this one.
 */
#include "process/NFrontSafetyBevelMaterialSettings.h"

NFrontSafetyBevelMaterialSettings::NFrontSafetyBevelMaterialSettings() : NPhaseSettings("FrontSafetyBevelling"), mSpiral(false)
{
    mGroup.Add(&mSpiral.mGroup);
}

std::unique_ptr<NPhaseSettings> NFrontSafetyBevelMaterialSettings::CreateNew() const
{
    return std::make_unique<NFrontSafetyBevelMaterialSettings>();
}
