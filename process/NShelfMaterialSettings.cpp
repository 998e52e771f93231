/*
 * Builds the "Shelving" block from a spiral tool block, with twoPhaseZTakeOff on, and the
 * segmented shelf settings.
 */
#include "process/NShelfMaterialSettings.h"

NShelfMaterialSettings::NShelfMaterialSettings() : NPhaseSettings("Shelving"), mSpiral(true)
{
    mGroup.Add(&mSpiral.mGroup);
    mGroup.Add(&mSegmentedShelf.mGroup);
}

std::unique_ptr<NPhaseSettings> NShelfMaterialSettings::CreateNew() const
{
    return std::make_unique<NShelfMaterialSettings>();
}
