#include "machine/NArchiveLock.h"

NArchiveLock::NArchiveLock() : mHold(Mutex())
{
    Busy().store(true);
}

// Lowered while the lock is still held: the next holder raises it again.
NArchiveLock::~NArchiveLock()
{
    Busy().store(false);
}

std::mutex& NArchiveLock::Mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<bool>& NArchiveLock::Busy()
{
    static std::atomic<bool> busy{false};
    return busy;
}

bool NArchiveLock::IsBusy()
{
    return Busy().load();
}
