/*
 * Gathers the blocks of the drill tool into one group.
 */
#include "process/NDrillToolMaterialSettings.h"

NDrillToolMaterialSettings::NDrillToolMaterialSettings() : NMaterialSettings("DrillToolMaterialSettings")
{
    // Entry and exit are of one type, so their groups need names that tell them apart.
    mGeneral.SetGroupName("General");
    mEntry.SetGroupName("Entry");
    mExit.SetGroupName("Exit");
    mDrill.SetGroupName("Drill");
    mWidening.SetGroupName("Widening");
    mGroup.Add(&mGeneral.mGroup);
    mGroup.Add(&mEntry.mGroup);
    mGroup.Add(&mExit.mGroup);
    mGroup.Add(&mDrill.mGroup);
    mGroup.Add(&mWidening.mGroup);
}
