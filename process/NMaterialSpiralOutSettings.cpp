/*
 * Sets up the spiral-out block, whose parameters all start at their lower limit of 0.
 */
#include "process/NMaterialSpiralOutSettings.h"

#include "utils/NAngle.h"

NMaterialSpiralOutSettings::NMaterialSpiralOutSettings() : NMaterialSettings("SpiralOutSettings")
{
    InitDouble(mDistance, 0, 0, 10, "distance", UNIT_MM, "Distance");
    InitDouble(mSpeed, 0, 0, 15, "speed", UNIT_M_PER_MIN, "Speed");
    // Twenty turns at most, 7200 degrees.
    InitAngle(mAngle, 0, 0, 20 * NAngle::TWO_PI, "angle", "Angle");
    mGroup.Add(&mDistance);
    mGroup.Add(&mSpeed);
    mGroup.Add(&mAngle);
}
