/*
 * Sets up one chuck's parameters and adds each to its group; a new field needs both steps to be
 * saved and loaded.
 */
#include "process/NChuck.h"

#include <climits>

NChuck::NChuck() : NUtils::NParamGroup("root")
{
    mName.Init("", "name");
    mUid.Init(0, 0, 1000, "uid");
    mImage.Init("", "image");
    mASize.Init(20, 0, INT_MAX, "ASize");
    mBSize.Init(20, 0, INT_MAX, "BSize");
    mInstalled.Init(false, "Installed");
    Add(&mName);
    Add(&mUid);
    Add(&mImage);
    Add(&mASize);
    Add(&mBSize);
    Add(&mInstalled);
}
