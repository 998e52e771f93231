#pragma once

#include "process/NMaterialSettings.h"
#include "utils/NWLanguage.h"

// "SpiralSettings": the spiral method with its feed and speed. The method labels are
// taken in the language current when the block is built.
class NMaterialSpiralSettings : public NMaterialSettings, public NUtils::NWLanguage {
public:
    // The method ids as the processing machines know them.
    enum METHOD { STANDARD = 0, Z_DIRECTION = 1, STEPPING = 2, TWO_PHASE = 3, CARVING = 4, UNKNOWN = 5 };

    NMaterialSpiralSettings();

    NUIDoubleParam mFeed;
    NUIDoubleParam mSpeed;
    NUIListParam mMethod;
};
