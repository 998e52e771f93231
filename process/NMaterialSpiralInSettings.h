#pragma once

#include "process/NMaterialSettings.h"

// "SpiralInSettings": how the tool spirals into the lens.
class NMaterialSpiralInSettings : public NMaterialSettings {
public:
    NMaterialSpiralInSettings();

    NUIDoubleParam mDistance;
    NUIDoubleParam mSpeed;
    NUIAngleParam mAngle;
    NUIAngleParam mContactAngle;
};
