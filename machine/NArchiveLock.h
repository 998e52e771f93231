#pragma once

#include <atomic>
#include <mutex>

// The backup and the restore share the program's one archive handle (gZipFile), and
// a restore must never read an archive that a backup is still writing. Whoever
// works on an archive holds this lock for the whole operation; a second operation
// waits until the first has ended. An archive the holder left open (an exception
// on the way) is dropped unwritten when the lock goes, so the next holder never
// finds a stale handle.
class NArchiveLock {
public:
    NArchiveLock();
    ~NArchiveLock();
    NArchiveLock(const NArchiveLock&) = delete;
    NArchiveLock& operator=(const NArchiveLock&) = delete;

    // True while some thread works on an archive.
    static bool IsBusy();

private:
    static std::mutex& Mutex();
    static std::atomic<bool>& Busy();
    std::lock_guard<std::mutex> mHold;
};
