/*
 * Sets up the speeds, bite depth and pull-back choice of the drilling and adds them to the group.
 */
#include "process/NMaterialDrillSettings.h"

NMaterialDrillSettings::NMaterialDrillSettings() : NMaterialSettings("DrillSettings")
{
    InitDouble(mToolRpm, 5, 5, 30, "toolRpm", UNIT_KRPM);
    InitDouble(mSpeed, 0, 0, 15, "speed", UNIT_MM_PER_S);
    // The ids 0 and 1 are the list's values; it starts on 0, "No".
    InitList(mPullback, "pullback", {{"No", 0, true}, {"Yes", 1, true}}, 0);
    InitDouble(mBiteDepth, 0, 0, 15, "biteDepth", UNIT_MM);
    // The processing machines accept far more here than in the widening block.
    InitDouble(mPullbackSpeed, 0, 0, 10000, "pullbackSpeed", UNIT_MM_PER_S);
    mGroup.Add(&mToolRpm);
    mGroup.Add(&mSpeed);
    mGroup.Add(&mPullback);
    mGroup.Add(&mBiteDepth);
    mGroup.Add(&mPullbackSpeed);
}
