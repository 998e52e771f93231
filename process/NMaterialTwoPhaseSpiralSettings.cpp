/*
 * Sets up the first-cut and skim-cut parameters and lets the caller decide whether the Z take-off
 * becomes part of the group.
 */
#include "process/NMaterialTwoPhaseSpiralSettings.h"

NMaterialTwoPhaseSpiralSettings::NMaterialTwoPhaseSpiralSettings(bool withZTakeOff)
    : NMaterialSettings("TwoPhaseSpiralSettings")
{
    InitDouble(mFirstCutFeed, 0.0001, 0.0001, 20, "firstCutFeed", UNIT_MM, "First Cut Feed", 3);
    InitDouble(mFirstCutSpeed, 0.1, 0.1, 15, "firstCutSpeed", UNIT_M_PER_MIN, "First Cut Speed");
    InitDouble(mSkimCutTakeOffX, 0, 0, 20, "skimCutTakeOffX", UNIT_MM, "Skim Cut Take Off X", 3);
    InitDouble(mSkimCutTakeOffZ, 0, 0, 20, "skimCutTakeOffZ", UNIT_MM, "Skim Cut Take Off Z", 3);
    InitDouble(mSkimCutFeed, 0.001, 0.001, 20, "skimCutFeed", UNIT_MM, "Skim Cut Feed", 3);
    InitDouble(mSkimCutSpeed, 0.1, 0.1, 15, "skimCutSpeed", UNIT_M_PER_MIN, "Skim Cut Speed");
    mGroup.Add(&mFirstCutFeed);
    mGroup.Add(&mFirstCutSpeed);
    mGroup.Add(&mSkimCutTakeOffX);
    // The parameter is initialised in both cases, so code may read it either way; only its place
    // in the group, between X take-off and skim feed, depends on the flag.
    if (withZTakeOff) {
        mGroup.Add(&mSkimCutTakeOffZ);
    } else {
        mSkimCutTakeOffZ.SetValue(0);
    }
    mGroup.Add(&mSkimCutFeed);
    mGroup.Add(&mSkimCutSpeed);
}
