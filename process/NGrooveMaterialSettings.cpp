/*
 * Joins the spiral tool block and the widening block, in that order, under the phase's group.
 */
#include "process/NGrooveMaterialSettings.h"

NGrooveMaterialSettings::NGrooveMaterialSettings() : NPhaseSettings("Grooving"), mSpiral(false)
{
    mGroup.Add(&mSpiral.mGroup);
    mGroup.Add(&mGrooveWidening.mGroup);
}

std::unique_ptr<NPhaseSettings> NGrooveMaterialSettings::CreateNew() const
{
    return std::make_unique<NGrooveMaterialSettings>();
}
