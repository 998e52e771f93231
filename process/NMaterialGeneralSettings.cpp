/*
 * Sets up the values common to a tool's work, which start at their minimum.
 */
#include "process/NMaterialGeneralSettings.h"

NMaterialGeneralSettings::NMaterialGeneralSettings() : NMaterialSettings("GeneralSettings")
{
    // In thousands: 5 to 20, a lower top than the 30 of the drill blocks.
    InitDouble(mToolRpm, 5, 5, 20, "toolRpm", UNIT_KRPM, "K (RPM)");
    InitDouble(mTakeOff, 0.01, 0.01, 10, "takeOff", UNIT_MM, "TakeOff", 3);
    InitInt(mFragments, 1, 1, 10, "fragments", "Fragments");
    // Stored like the others, never offered for editing.
    mFragments.SetVisible(false);
    mGroup.Add(&mToolRpm);
    mGroup.Add(&mTakeOff);
    mGroup.Add(&mFragments);
}
