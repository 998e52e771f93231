/*
 * Declares the widening values as parameters that the constructor sets up and joins to the group.
 */
#pragma once

#include "process/NMaterialSettings.h"

// "DrillWideningSettings": widening a hole into a slot.
class NMaterialDrillWideningSettings : public NMaterialSettings {
public:
    NMaterialDrillWideningSettings();

    NUIDoubleParam mSlotEntrySpeed;
    NUIListParam mMethod;
    NUIDoubleParam mFeed;
    NUIDoubleParam mSpeed;
    NUIDoubleParam mSkimCutTakeOffX;
    NUIDoubleParam mSkimCutSpeed;
    NUIListParam mPullback;
    // In percent, up to 500, unlike the value of the same name for drilling.
    NUIDoubleParam mBiteDepth;
    NUIDoubleParam mPullbackSpeed;
};
