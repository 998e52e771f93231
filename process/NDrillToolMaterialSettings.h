#pragma once

#include "process/NMaterialDrillEntryExitSettings.h"
#include "process/NMaterialDrillSettings.h"
#include "process/NMaterialDrillWideningSettings.h"
#include "process/NMaterialGeneralSettings.h"

// "DrillToolMaterialSettings": the tool block of the drilling phase. Its blocks stand
// under the short names "General", "Entry", "Exit", "Drill" and "Widening".
class NDrillToolMaterialSettings : public NMaterialSettings {
public:
    NDrillToolMaterialSettings();

    NMaterialGeneralSettings mGeneral;
    NMaterialDrillEntryExitSettings mEntry;
    NMaterialDrillEntryExitSettings mExit;
    NMaterialDrillSettings mDrill;
    NMaterialDrillWideningSettings mWidening;
};
