#pragma once

#include "process/NMaterialSettings.h"

// "GeneralSettings": the spindle speed and take-off of a tool in one phase.
class NMaterialGeneralSettings : public NMaterialSettings {
public:
    NMaterialGeneralSettings();

    NUIDoubleParam mToolRpm;
    NUIDoubleParam mTakeOff;
    NUIIntParam mFragments;
};
