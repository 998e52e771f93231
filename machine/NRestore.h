#pragma once

#include "params/NIntParam.h"
#include "params/NStringParam.h"
#include "utils/NWException.h"

#include <string>
#include <vector>

// Puts the entries of a backup archive back in place as files below the working
// folder. The archive is opened read-only and every entry is read and checked
// before anything changes: a missing, truncated or damaged archive is refused with
// every existing file and the running setup system left as they were. Only then is
// the setup system shut down (so that the running program no longer writes its
// settings over the restored files), every entry written to a temporary file and,
// once all of them are on the disk, each renamed over its file. Counter files and
// the tool store are never restored. The restored settings take effect at the next
// start.
class NRestore {
public:
    // What the restore does with an entry, by its name.
    enum ENTRY_RULE {
        // Not touched and not counted: counter files and the tool store.
        LEFT_OUT = 0,
        // Written (when its name keeps it inside the working folder) and counted.
        WRITTEN = 1,
        // Counted, not written.
        PASSED_OVER = 2,
    };

    NRestore();
    virtual ~NRestore() = default;
    NRestore(const NRestore&) = delete;
    NRestore& operator=(const NRestore&) = delete;

    // Restores from the archive at archive. The options, the folder and the flags do
    // not change what is restored. Throws NWException: ERR_OPEN_ARCHIVE when the
    // archive cannot be opened, ERR_DAMAGED_ARCHIVE when an entry cannot be read
    // back intact (both before anything changed), ERR_WRITE_ENTRY when a file cannot
    // be put in place.
    void RestoreBackup(unsigned options, std::string archive, std::string folder, bool, bool);

    static ENTRY_RULE GetRule(const std::string& name);
    // The file an entry is written to, below root (the working folder, resolved);
    // false when its name is absolute, climbs with "..", or resolves through a link
    // to a place outside root.
    static bool GetTarget(const std::string& name, const std::string& root, std::string& target);

    // One exception per entry refused by GetTarget in the last restore.
    const std::vector<NUtils::NWException>& GetRefusedEntries() const { return mRefused; }

    NIntParam mTotalRestoreFiles;
    NIntParam mNumFilesRestored;
    NStringParam mFileProcessed;

private:
    struct Entry;

    std::vector<Entry> ReadArchive(const std::string& archive, const std::string& root);
    void WriteEntries(const std::vector<Entry>& entries, int total);

    std::vector<NUtils::NWException> mRefused;
};
