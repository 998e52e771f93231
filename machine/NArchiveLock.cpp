#include "machine/NArchiveLock.h"

#include "utils/NZip.h"

NArchiveLock::NArchiveLock() : mHold(Mutex())
{
    Busy().store(true);
}

// Still under the lock: the next holder finds no archive and raises the flag again.
NArchiveLock::~NArchiveLock()
{
    QTV::NZip::DiscardZipFile();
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
