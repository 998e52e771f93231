/*
 * Sets up the slot entry, the widening passes, the skim cut and the pull-back, and adds them to
 * the group in that order.
 */
#include "process/NMaterialDrillWideningSettings.h"

NMaterialDrillWideningSettings::NMaterialDrillWideningSettings() : NMaterialSettings("DrillWideningSettings")
{
    InitDouble(mSlotEntrySpeed, 0, 0, 15, "slotEntrySpeed", UNIT_MM_PER_S);
    // Starts on id 0, clockwise.
    InitList(mMethod, "method", {{"CW", 0, true}, {"CCW", 1, true}}, 0);
    InitDouble(mFeed, 0, 0, 500, "feed", UNIT_PERCENT);
    InitDouble(mSpeed, 0, 0, 15, "speed", UNIT_MM_PER_S);
    InitDouble(mSkimCutTakeOffX, 0, 0, 30, "skimCutTakeOffX", UNIT_MM);
    InitDouble(mSkimCutSpeed, 0, 0, 15, "skimCutSpeed", UNIT_MM_PER_S);
    InitList(mPullback, "pullback", {{"No", 0, true}, {"Yes", 1, true}}, 0);
    // A percentage here, while the drilling block gives its bite depth in millimetres; the two
    // values cannot be exchanged.
    InitDouble(mBiteDepth, 0, 0, 500, "biteDepth", UNIT_PERCENT);
    InitDouble(mPullbackSpeed, 0, 0, 15, "pullbackSpeed", UNIT_MM_PER_S);
    mGroup.Add(&mSlotEntrySpeed);
    mGroup.Add(&mMethod);
    mGroup.Add(&mFeed);
    mGroup.Add(&mSpeed);
    mGroup.Add(&mSkimCutTakeOffX);
    mGroup.Add(&mSkimCutSpeed);
    mGroup.Add(&mPullback);
    mGroup.Add(&mBiteDepth);
    mGroup.Add(&mPullbackSpeed);
}
