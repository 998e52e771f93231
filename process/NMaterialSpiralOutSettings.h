#pragma once

#include "process/NMaterialSettings.h"

// "SpiralOutSettings": how the tool spirals away from the lens.
class NMaterialSpiralOutSettings : public NMaterialSettings {
public:
    NMaterialSpiralOutSettings();

    NUIDoubleParam mDistance;
    NUIDoubleParam mSpeed;
    NUIAngleParam mAngle;
};
