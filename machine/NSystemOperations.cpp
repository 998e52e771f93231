/*
 * Sets up the machine's service members and puts the maintenance warning level back to 0 on every
 * notification, whatever its source.
 */
#include "machine/NSystemOperations.h"

#include "machine/NMachine.h"

// A null machine leads to a null serial number, not a dereference.
NSystemOperations::NSystemOperations(NMachine* machine)
    : NSystemOperations(machine, machine != nullptr ? &machine->mMachineParts->mSerialNumber : nullptr)
{
}

NSystemOperations::NSystemOperations(NMachine* machine, NStringParam* serialNumber)
    : mBackup(serialNumber), mMachine(machine)
{
    mMaintWarningLevel.Init(0, 0, 2, "MaintWarningLevel");
    mMaintWarningLevel.SetValue(0);
}

void NSystemOperations::UpdateObserver(NObservable* /*source*/, void* /*hint*/)
{
    mMaintWarningLevel.SetValue(0);
}
