#pragma once

#include "process/NMaterialSettings.h"

// "DrillSettings": the drilling itself, with an optional pull-back.
class NMaterialDrillSettings : public NMaterialSettings {
public:
    NMaterialDrillSettings();

    NUIDoubleParam mToolRpm;
    NUIDoubleParam mSpeed;
    NUIListParam mPullback;
    NUIDoubleParam mBiteDepth;
    NUIDoubleParam mPullbackSpeed;
};
