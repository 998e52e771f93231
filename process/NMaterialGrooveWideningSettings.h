#pragma once

#include "process/NMaterialSettings.h"

// "GrooveWideningSettings": the feed of a groove made wider than the tool.
class NMaterialGrooveWideningSettings : public NMaterialSettings {
public:
    NMaterialGrooveWideningSettings();

    NUIDoubleParam mWideningFeed;
};
