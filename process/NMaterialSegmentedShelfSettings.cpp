/*
 * Sets range, default, unit and decimals of the segmented shelf's parameters, then adds them to
 * the block's group in the order they take there.
 */
#include "process/NMaterialSegmentedShelfSettings.h"

NMaterialSegmentedShelfSettings::NMaterialSegmentedShelfSettings() : NMaterialSettings("SegmentedShelfSettings")
{
    InitDouble(mCwFeed, 0.001, 0.001, 20, "cwFeed", UNIT_MM, nullptr, 3);
    InitDouble(mCwSpeed, 0.1, 0.1, 15, "cwSpeed", UNIT_MM_PER_S);
    InitDouble(mFeedZOffset, 0, -5, 0, "feedZOffset", UNIT_MM);
    // Unlike the clockwise feed, this one may be zero or negative.
    InitDouble(mCcwFeed, 0, -20, 20, "ccwFeed", UNIT_MM, nullptr, 3);
    InitDouble(mCcwSpeed, 0.1, 0.1, 15, "ccwSpeed", UNIT_MM_PER_S);
    InitDouble(mPathExtension, 0.1, 0.1, 15, "pathExtension", UNIT_MM);
    mGroup.Add(&mCwFeed);
    mGroup.Add(&mCwSpeed);
    mGroup.Add(&mFeedZOffset);
    mGroup.Add(&mCcwFeed);
    mGroup.Add(&mCcwSpeed);
    mGroup.Add(&mPathExtension);
}
