#pragma once

#include "params/NIntParam.h"
#include "params/NStringParam.h"
#include "utils/NWException.h"

#include <functional>
#include <string>
#include <vector>

// Puts the entries of a backup archive back in place as files below the working
// folder. Nothing changes until the whole archive has been checked: an archive that
// unpacks to more than a restore takes (MAX_UNPACKED_BYTES, or the working folder's
// free space less FREE_SPACE_MARGIN) is refused before anything is written; every
// entry is then streamed, never held whole in memory, to a temporary file beside its
// target, and a missing, truncated or damaged archive leaves every file and the
// running setup system as they were. Only with every entry on the disk is the saving
// of settings held (so that the running program no longer writes over the restored
// files) and each temporary file renamed over its file, the old file kept aside
// until all are in place: when one cannot be put in place, every file replaced so
// far comes back and the settings are saved again as before. Counter files and the
// tool store are never restored, nor the access codes unless the caller allows
// it. The restored settings take effect at the next start.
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

    // The largest archive, by the sum of its entries' sizes, that a restore takes.
    static constexpr unsigned long long MAX_UNPACKED_BYTES = 1ull << 30;
    // What a restore leaves free in the working folder.
    static constexpr unsigned long long FREE_SPACE_MARGIN = 64ull << 20;

    // What a restore may take; the tests make it small.
    struct Limits {
        unsigned long long mMaxUnpackedBytes = MAX_UNPACKED_BYTES;
        unsigned long long mFreeSpaceMargin = FREE_SPACE_MARGIN;
        // Bytes free for the program's user in the folder; the file system's own when empty.
        std::function<unsigned long long(const std::string& folder)> mFreeSpace;
    };

    NRestore();
    explicit NRestore(Limits limits);
    virtual ~NRestore() = default;
    NRestore(const NRestore&) = delete;
    NRestore& operator=(const NRestore&) = delete;

    // Restores from the archive at archive. The options, the folder and the flags do
    // not change what is restored. Throws std::runtime_error "Failed to open output
    // file" with the path and libzip's reason when the archive cannot be opened; else
    // NWException: ERR_TOO_LARGE or ERR_NO_SPACE for an archive too large,
    // ERR_DAMAGED_ARCHIVE when an entry cannot be read back intact, ERR_WRITE_ENTRY
    // when a file cannot be written or put in place; in each case every file is as it
    // was and settings are still saved.
    void RestoreBackup(unsigned options, std::string archive, std::string folder, bool, bool);

    // The rule by the name alone; "setup/password.xml" is passed over instead of
    // written when the access codes are kept.
    static ENTRY_RULE GetRule(const std::string& name, bool keepAccessCodes = false);
    // The file an entry is written to, below root (the working folder, resolved);
    // false when its name is absolute, climbs with "..", or resolves through a link
    // to a place outside root.
    static bool GetTarget(const std::string& name, const std::string& root, std::string& target);

    // One exception per entry refused by GetTarget in the last restore.
    const std::vector<NUtils::NWException>& GetRefusedEntries() const { return mRefused; }
    // Whether the archive's access codes ("password.xml") replace those in force;
    // false until set. Only a restore at the administrator level may bring in other
    // codes: the caller sets it from the level of the operator who asked.
    void SetAccessCodesRestored(bool restored) { mRestoreAccessCodes = restored; }
    // Whether the last restore left the archive's access codes out (it ran below the
    // administrator level and the archive held them): the codes in force stay.
    bool AccessCodesKept() const { return mAccessCodesKept; }

    NIntParam mTotalRestoreFiles;
    NIntParam mNumFilesRestored;
    NStringParam mFileProcessed;

private:
    struct Entry;
    class Staging;

    std::vector<Entry> ListEntries(const std::string& archive, const std::string& root, bool keepAccessCodes);
    void CheckSize(const std::string& archive, const std::vector<Entry>& entries, const std::string& root) const;
    void StageEntries(const std::string& archive, const std::vector<Entry>& entries, Staging& staging);

    Limits mLimits;
    std::vector<NUtils::NWException> mRefused;
    bool mRestoreAccessCodes = false;
    bool mAccessCodesKept = false;
};
