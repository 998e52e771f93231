#pragma once

#include "process/NMaterialSettings.h"

// "AdvancedRoughingSettings": roughing in clockwise and counter-clockwise passes.
class NMaterialAdvancedRoughSettings : public NMaterialSettings {
public:
    NMaterialAdvancedRoughSettings();

    NUIDoubleParam mCwFeed;
    NUIDoubleParam mCwSpeed;
    NUIDoubleParam mCcwFeed;
    NUIDoubleParam mCcwSpeed;
};
