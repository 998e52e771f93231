/*
 * Bundles five settings parts into one tool block, so a phase gets them all by holding a single
 * member.
 */
#pragma once

#include "process/NMaterialGeneralSettings.h"
#include "process/NMaterialSpiralInSettings.h"
#include "process/NMaterialSpiralOutSettings.h"
#include "process/NMaterialSpiralSettings.h"
#include "process/NMaterialTwoPhaseSpiralSettings.h"

// "Spiral": the tool block of every phase but drilling.
class NSpiralToolMaterialSettings : public NMaterialSettings {
public:
    // Roughing passes false and shelving true; the other parts are built the same either way.
    explicit NSpiralToolMaterialSettings(bool twoPhaseZTakeOff);

    NMaterialGeneralSettings mGeneral;
    NMaterialSpiralInSettings mSpiralIn;
    NMaterialSpiralSettings mSpiral;
    NMaterialSpiralOutSettings mSpiralOut;
    NMaterialTwoPhaseSpiralSettings mTwoPhaseSpiral;
};
