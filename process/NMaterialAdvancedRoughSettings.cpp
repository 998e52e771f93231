/*
 * Sets up a feed and a speed for each direction of turning.
 */
#include "process/NMaterialAdvancedRoughSettings.h"

NMaterialAdvancedRoughSettings::NMaterialAdvancedRoughSettings() : NMaterialSettings("AdvancedRoughingSettings")
{
    InitDouble(mCwFeed, 0.001, 0.001, 20, "cwFeed", UNIT_MM, nullptr, 3);
    InitDouble(mCwSpeed, 0.1, 0.1, 15, "cwSpeed", UNIT_MM_PER_S);
    // The one value here that may be negative: it starts at 0 within -20 to 20, the others at
    // their minimum.
    InitDouble(mCcwFeed, 0, -20, 20, "ccwFeed", UNIT_MM, nullptr, 3);
    InitDouble(mCcwSpeed, 0.1, 0.1, 15, "ccwSpeed", UNIT_MM_PER_S);
    mGroup.Add(&mCwFeed);
    mGroup.Add(&mCwSpeed);
    mGroup.Add(&mCcwFeed);
    mGroup.Add(&mCcwSpeed);
}
