#pragma once

#include "process/NMaterialSettings.h"

// "TwoPhaseSpiralSettings": a first cut and a skim cut. The Z take-off of the skim cut
// belongs to the block only with the two-phase Z take-off (shelving); otherwise it is
// neither stored nor shown and reads 0.
class NMaterialTwoPhaseSpiralSettings : public NMaterialSettings {
public:
    explicit NMaterialTwoPhaseSpiralSettings(bool withZTakeOff);

    NUIDoubleParam mSkimCutTakeOffX;
    NUIDoubleParam mSkimCutTakeOffZ;
    NUIDoubleParam mFirstCutFeed;
    NUIDoubleParam mFirstCutSpeed;
    NUIDoubleParam mSkimCutFeed;
    NUIDoubleParam mSkimCutSpeed;
};
