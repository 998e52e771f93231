#include "machine/NArchiveLock.h"

NArchiveLock::NArchiveLock() : mHold(Mutex()) {}

std::mutex& NArchiveLock::Mutex()
{
    static std::mutex mutex;
    return mutex;
}

bool NArchiveLock::IsBusy()
{
    std::unique_lock<std::mutex> probe(Mutex(), std::try_to_lock);
    return !probe.owns_lock();
}
