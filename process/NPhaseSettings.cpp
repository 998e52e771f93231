/*
 * Adds the phase name before a derived constructor adds its parameters.
 */
#include "process/NPhaseSettings.h"

NPhaseSettings::NPhaseSettings(std::string typeName) : NMaterialSettings("Phase")
{
    mName.Init(std::move(typeName), "name");
    mGroup.Add(&mName);
}
