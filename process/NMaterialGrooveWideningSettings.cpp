/*
 * Sets up the widening feed, from 0.01 to 0.5 mm, and adds it to the group.
 */
#include "process/NMaterialGrooveWideningSettings.h"

NMaterialGrooveWideningSettings::NMaterialGrooveWideningSettings() : NMaterialSettings("GrooveWideningSettings")
{
    InitDouble(mWideningFeed, 0.01, 0.01, 0.5, "wideningFeed", UNIT_MM, "Widening Feed");
    mGroup.Add(&mWideningFeed);
}
