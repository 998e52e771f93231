/*
 * Hands out a copy of the held list, or, once an error is set, empties the caller's list and fails
 * with that errno.
 */
#include "utils/NFixedInterfaceList.h"

bool NFixedInterfaceList::Read(std::vector<NInterfaceAddress>& addresses) const
{
    const std::lock_guard<std::mutex> hold(mLock);
    if (mError != 0) {
        addresses.clear();
        errno = mError;
        return false;
    }
    addresses = mAddresses;
    return true;
}

void NFixedInterfaceList::Set(std::vector<NInterfaceAddress> addresses)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mAddresses = std::move(addresses);
}
