/*
 * Sets up the spiral-in block, whose parameters all start at their lower limit of 0.
 */
#include "process/NMaterialSpiralInSettings.h"

#include "utils/NAngle.h"

NMaterialSpiralInSettings::NMaterialSpiralInSettings() : NMaterialSettings("SpiralInSettings")
{
    InitDouble(mDistance, 0, 0, 10, "distance", UNIT_MM, "Distance");
    InitDouble(mSpeed, 0, 0, 15, "speed", UNIT_M_PER_MIN, "Speed");
    // Ten full turns at most, about 62.8 rad or 3600 degrees.
    InitAngle(mAngle, 0, 0, 10 * NAngle::TWO_PI, "angle", "Angle");
    InitAngle(mContactAngle, 0, 0, NAngle::TWO_PI, "contactAngle", "Contact Angle");
    mGroup.Add(&mDistance);
    mGroup.Add(&mSpeed);
    mGroup.Add(&mAngle);
    mGroup.Add(&mContactAngle);
}
