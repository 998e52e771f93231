/*
 * Gives a clamp's parameters their start values and limits; a new clamp starts as not installed.
 */
#include "process/NTopSideClamp.h"

#include <climits>

NTopSideClamp::NTopSideClamp(std::string name, int uid, int aSize, int bSize)
{
    mName.Init(std::move(name), "name");
    mASize.Init(aSize, 0, INT_MAX, "ASize");
    mBSize.Init(bSize, 0, INT_MAX, "BSize");
    mImage.Init("", "image");
    mUid.Init(uid, 0, 1000, "uid");
    mInstalled.Init(false, "Installed");
}
