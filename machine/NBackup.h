#pragma once

#include "params/NIntParam.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class NArchiveLock;
class NDoubleParam;
class NStringParam;
class NSystemTime;

// Writes one zip archive of the machine's files: settings and libraries, the tracer
// core's records, logs, temporary files, local and saved jobs and the frame files,
// each entry under its path relative to the working folder. The archive is named
// after the machine's serial number and the local time; after every backup the
// local folder "backups" is pruned and the disks are synced. Built for one backup by
// whoever takes it (backup page, start-up, error handling).
class NBackup {
public:
    // name: the machine's "SerialNumber"; may be null.
    explicit NBackup(NStringParam* name);
    virtual ~NBackup() = default;
    NBackup(const NBackup&) = delete;
    NBackup& operator=(const NBackup&) = delete;

    // Asked while a backup runs, between the files and between the pieces of them
    // that libzip writes: true once whoever takes the backup is to end (the program's
    // orderly stop, the Stop button, the page going). Empty: never.
    using StopWatch = std::function<bool()>;

    // Takes one backup into folder ("./backups/" for a local one); progress may be
    // null. The options and the working folder do not change what is archived. The
    // files are read as the archive is written, so that its memory does not grow with
    // them. Once stop says so, the archive is abandoned and its temporary file removed.
    // Pruning and the disk sync run whatever happened; then an archive that could
    // not be written is thrown as NWException (ERR_OPEN_ARCHIVE, ERR_NOT_WRITTEN,
    // ERR_ABANDONED).
    void Execute(unsigned options, std::string folder, std::string workingFolder, NDoubleParam* progress,
                 const StopWatch& stop = StopWatch());
    // The same onto the first removable disk; ERR_NO_REMOVABLE_DISK without one.
    void ExecuteOnRemovableDisk(unsigned options, NDoubleParam* progress, const StopWatch& stop = StopWatch());

    // Appends the regular files directly in folder whose path contains pattern
    // ("*": every file). A missing folder is created.
    void AddFolder(std::string folder, std::string pattern);
    // The same for folder and every folder below it.
    void AddSubFolder(std::string folder, std::string pattern = "*");

    // Removes what a backup cut short left in "backups", then prunes it after the
    // current local date. Waits for a backup or restore that is running.
    static void LimitNumOfBackups();
    // Only the archives this class names ("ZDR_*.zip") are judged or deleted, by
    // their modification time: at most three of the given day within one day of the
    // newest archive, and at most MAX_ARCHIVES in all; the oldest go first.
    static void LimitNumOfBackups(const std::string& folder, const NSystemTime& today);

    // folder + "ZDR_" + serial + "_" + Y-M-D + "_" + h-m-s + ".zip", no leading zeros.
    static std::string MakeArchiveName(std::string folder, const NStringParam* name, const NSystemTime& time);
    // "Y-M-D" without leading zeros, the date part of the archive names.
    static std::string DateText(const NSystemTime& time);
    static bool IsArchiveName(const std::string& fileName);
    // The name libzip gives an archive while it writes it: the archive's name, ".",
    // and six letters or digits.
    static bool IsUnfinishedArchiveName(const std::string& fileName);
    // Removes the unfinished archives directly in folder. Only a holder of the
    // archive lock writes an archive, so while the caller holds it any such file is
    // one that a power cut or a kill left behind; a finished archive is never touched.
    static void RemoveUnfinishedArchives(const NArchiveLock& held, const std::string& folder);

    struct ArchiveAge {
        std::string path;
        int64_t seconds;
    };
    // The file directly in folder whose name ends in ".zip" and that was modified
    // last, with its age. A link is no archive: it may name any file of the machine,
    // and one at a fresh file would hold the daily backup off for ever.
    static std::optional<ArchiveAge> FindNewestArchive(const std::string& folder);

    const std::vector<std::string>& GetFiles() const { return mFiles; }
    const std::string& GetArchiveName() const { return mArchiveName; }
    // Collected files that could not be read or added, or that went while the archive
    // was written; the archive holds the rest.
    const std::vector<std::string>& GetSkippedFiles() const { return mSkipped; }

    static constexpr size_t MAX_ARCHIVES = 19;
    static constexpr size_t MAX_ARCHIVES_OF_TODAY = 3;

    NIntParam mNumFilesZipped;
    NIntParam mNumFilesToZip;
    // Pause between closing the archive and checking for it.
    std::chrono::milliseconds mPauseAfterClose{1000};

private:
    class Writer;

    void CollectFiles();
    void WriteArchive(NDoubleParam* progress, const StopWatch& stop);
    static void PruneLocalBackups(const NArchiveLock& held);

    NStringParam* mName;
    std::vector<std::string> mFiles;
    std::vector<std::string> mSkipped;
    std::string mArchiveName;
};
