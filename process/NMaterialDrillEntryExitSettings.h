#pragma once

#include "process/NMaterialSettings.h"

// "DrillEntryExitSettings": the approach into or out of a drill hole; the drill tool
// block holds it twice, as "Entry" and "Exit".
class NMaterialDrillEntryExitSettings : public NMaterialSettings {
public:
    NMaterialDrillEntryExitSettings();

    NUIDoubleParam mSafetyDistance;
    NUIDoubleParam mTotalDistance;
    NUIDoubleParam mToolRpm;
    NUIDoubleParam mSpeed;
};
