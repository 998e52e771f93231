/*
 * Sets up the distances, spindle speed and travel speed of one approach, which start at their
 * minimum.
 */
#include "process/NMaterialDrillEntryExitSettings.h"

NMaterialDrillEntryExitSettings::NMaterialDrillEntryExitSettings() : NMaterialSettings("DrillEntryExitSettings")
{
    InitDouble(mSafetyDistance, 0, 0, 15, "safetyDistance", UNIT_MM);
    InitDouble(mTotalDistance, 0, 0, 15, "totalDistance", UNIT_MM);
    // In thousands of turns per minute: 5 to 30 means 5000 to 30000.
    InitDouble(mToolRpm, 5, 5, 30, "toolRpm", UNIT_KRPM);
    InitDouble(mSpeed, 0, 0, 15, "speed", UNIT_MM_PER_S);
    mGroup.Add(&mSafetyDistance);
    mGroup.Add(&mTotalDistance);
    mGroup.Add(&mToolRpm);
    mGroup.Add(&mSpeed);
}
