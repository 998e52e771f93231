/*
 * Sets up one location's parameters and joins them in a numbered group; afterwards SetToolUID
 * changes which assembly the location names.
 */
#include "process/NToolStoreLocation.h"

NToolStoreLocation::NToolStoreLocation(std::string name, bool canDoFourAxes, unsigned number)
    : mGroup("location")
{
    mGroup.mNumber = static_cast<int>(number);
    mName.Init(name, "name");
    mToolAssemblyUID.Init("", "toolAssemblyUID");
    mCanDoFourAxes.Init(canDoFourAxes, "canDoFourAxes");
    // The group receives addresses of members, which is why a location cannot be copied.
    mGroup.Add(&mName);
    mGroup.Add(&mToolAssemblyUID);
    mGroup.Add(&mCanDoFourAxes);
}

void NToolStoreLocation::SetToolUID(std::string uid)
{
    mToolAssemblyUID.SetValue(std::move(uid));
}
