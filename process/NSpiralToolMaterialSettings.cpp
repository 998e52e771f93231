/*
 * Joins the five parts of the "Spiral" block in one group; twoPhaseZTakeOff goes only to
 * mTwoPhaseSpiral.
 */
#include "process/NSpiralToolMaterialSettings.h"

NSpiralToolMaterialSettings::NSpiralToolMaterialSettings(bool twoPhaseZTakeOff)
    : NMaterialSettings("Spiral"), mTwoPhaseSpiral(twoPhaseZTakeOff)
{
    mGroup.Add(&mGeneral.mGroup);
    mGroup.Add(&mSpiralIn.mGroup);
    mGroup.Add(&mSpiral.mGroup);
    mGroup.Add(&mSpiralOut.mGroup);
    mGroup.Add(&mTwoPhaseSpiral.mGroup);
}
