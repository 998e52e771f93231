#include "machine/NRestore.h"

#include "machine/NArchiveLock.h"
#include "machine/NRestore_Language.h"
#include "params/NAtomicFile.h"
#include "params/NDynamicSetupSystem.h"
#include "params/NSecretFiles.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NZip.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

void NRestore_Language::DefineText()
{
    SetText("ERR_DAMAGED_ARCHIVE",
            "The backup %NAME% is damaged (entry \"%ENTRY%\": %REASON%). Nothing was restored.");
    SetText("ERR_ENTRY_OUTSIDE",
            "The entry \"%ENTRY%\" of the backup is not restored: its path leads outside the working folder.");
    SetText("ERR_WRITE_ENTRY",
            "The file %ENTRY% could not be restored: %REASON%. Nothing was restored; every file is as it was.");
    SetText("ERR_TOO_LARGE",
            "The backup %NAME% unpacks to %REASON% bytes, more than the %ENTRY% bytes a restore takes. Nothing was "
            "restored.");
    SetText("ERR_NO_SPACE",
            "The backup %NAME% unpacks to %REASON% bytes; the working folder has room for %ENTRY% bytes. Nothing was "
            "restored.");
    SetText("CODES_KEPT",
            "The access codes in force were kept: the backup's access codes are restored only at the administrator "
            "level.");
}

struct NRestore::Entry {
    std::string name;
    zip_uint64_t index = 0;
    zip_uint64_t size = 0;
    ENTRY_RULE rule = PASSED_OVER;
    // Empty unless the entry is to be written.
    std::string target;
};

namespace {

const NLogSource gLog("Restore");

// Where a file waits, complete on the disk, until every entry has been written.
const char* const STAGED_SUFFIX = ".restore";
// Where the file it replaces waits until every file is in place.
const char* const KEPT_SUFFIX = ".before";

NUtils::NWException MakeError(const char* key, const std::string& name, const std::string& entry,
                              const std::string& reason)
{
    NUtils::NWStringVar variables;
    variables.Set("NAME", name);
    variables.Set("ENTRY", NLog::GetCStyleSafeString(entry));
    variables.Set("REASON", reason);
    return NUtils::NWException(NUtils::NWStringID(TracerText::ClassOf<NRestore_Language>(), key), variables);
}

std::string FirstElement(const std::string& name)
{
    return name.substr(0, name.find('/'));
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool IsBelow(const fs::path& path, const fs::path& root)
{
    auto element = path.begin();
    for (const fs::path& part : root) {
        if (element == path.end() || *element != part) {
            return false;
        }
        ++element;
    }
    return element != path.end();
}

bool Exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool Failed(std::string& reason, const std::string& what)
{
    reason = what + ": " + std::strerror(errno);
    return false;
}

// One entry's temporary file, written piece by piece; removed again unless Finish
// made it complete on the disk.
class StagedFile {
public:
    StagedFile(const std::string& path, const std::string& target) : mPath(path)
    {
        // A link at the temporary name is never written through.
        const mode_t mode = NSecretFiles::CreationMode(target);
        mFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
        if (mFd >= 0 && NSecretFiles::HoldsSecret(target)) {
            ::fchmod(mFd, mode);
        }
    }
    ~StagedFile()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
        if (!mFinished) {
            ::unlink(mPath.c_str());
        }
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool Open(std::string& reason) const { return mFd >= 0 || Failed(reason, "open " + mPath); }
    bool Write(const char* data, size_t size, std::string& reason)
    {
        while (size > 0) {
            const ssize_t written = ::write(mFd, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                return Failed(reason, "write " + mPath);
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }
    bool Finish(std::string& reason)
    {
        if (::fsync(mFd) != 0) {
            return Failed(reason, "fsync " + mPath);
        }
        const int fd = mFd;
        mFd = -1;
        if (::close(fd) != 0) {
            return Failed(reason, "close " + mPath);
        }
        mFinished = true;
        return true;
    }

private:
    std::string mPath;
    int mFd = -1;
    bool mFinished = false;
};

enum class StreamResult { COMPLETE, DAMAGED, NOT_WRITTEN };

// Reads the entry to its end, so that libzip checks its CRC, and hands each piece
// to the file when there is one. Never more than the size the archive declares is
// read: the check of the archive's size before any writing holds for what follows.
StreamResult StreamEntry(zip_uint64_t index, zip_uint64_t size, StagedFile* file, std::string& reason)
{
    zip_file_t* entry = zip_fopen_index(gZipFile, index, 0);
    if (entry == nullptr) {
        reason = zip_error_strerror(zip_get_error(gZipFile));
        return StreamResult::DAMAGED;
    }
    char chunk[65536];
    zip_uint64_t read = 0;
    zip_int64_t n = 0;
    while ((n = zip_fread(entry, chunk, sizeof chunk)) > 0) {
        read += static_cast<zip_uint64_t>(n);
        if (read > size) {
            zip_fclose(entry);
            reason = "size mismatch";
            return StreamResult::DAMAGED;
        }
        if (file != nullptr && !file->Write(chunk, static_cast<size_t>(n), reason)) {
            zip_fclose(entry);
            return StreamResult::NOT_WRITTEN;
        }
    }
    if (n < 0) {
        reason = zip_error_strerror(zip_file_get_error(entry));
        zip_fclose(entry);
        return StreamResult::DAMAGED;
    }
    const int closed = zip_fclose(entry);
    if (closed != 0) {
        reason = QTV::NZip::ErrorText(closed);
        return StreamResult::DAMAGED;
    }
    if (read != size) {
        reason = "size mismatch";
        return StreamResult::DAMAGED;
    }
    return StreamResult::COMPLETE;
}

unsigned long long FileSystemFreeSpace(const std::string& folder)
{
    std::error_code error;
    const fs::space_info space = fs::space(folder, error);
    return error ? 0 : static_cast<unsigned long long>(space.available);
}

} // namespace

// What a restore has put on the disk: the temporary files, the folders it made, and
// once the files are put in place the old files kept aside. Whatever has not been
// committed when it goes is taken back, so no way out leaves a half restore.
class NRestore::Staging {
public:
    Staging() = default;
    ~Staging()
    {
        if (!mCommitted) {
            RollBack();
        }
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Makes the folders up to folder, remembering those that were missing.
    bool MakeFolders(const fs::path& folder, std::string& reason)
    {
        std::vector<fs::path> missing;
        for (fs::path at = folder; !at.empty() && !Exists(at.string()); at = at.parent_path()) {
            missing.push_back(at);
            if (at == at.parent_path()) {
                break;
            }
        }
        std::error_code error;
        fs::create_directories(folder, error);
        mFolders.insert(mFolders.end(), missing.rbegin(), missing.rend());
        if (error) {
            reason = error.message();
            return false;
        }
        return true;
    }

    // Of two entries of one name the later one wins, as it would when written in place.
    void Add(const std::string& temporary, const std::string& target)
    {
        const std::pair<std::string, std::string> file(temporary, target);
        if (std::find(mStaged.begin(), mStaged.end(), file) == mStaged.end()) {
            mStaged.push_back(file);
        }
    }

    // Renames every temporary file over its target, the old file kept aside; false
    // with the target and the reason when one cannot be put in place (the caller
    // rolls back).
    bool PutInPlace(std::string& failed, std::string& reason)
    {
        for (const auto& [temporary, target] : mStaged) {
            Placed placed{target, std::string()};
            if (Exists(target)) {
                placed.kept = target + KEPT_SUFFIX;
                if (!KeepAside(target, placed.kept, reason)) {
                    failed = target;
                    return false;
                }
            }
            mPlaced.push_back(placed);
            if (!NAtomicFile::Promote(temporary, target, reason)) {
                failed = target;
                return false;
            }
        }
        return true;
    }

    // Every file is in place: the old ones go.
    void Commit()
    {
        for (const Placed& placed : mPlaced) {
            if (!placed.kept.empty()) {
                ::unlink(placed.kept.c_str());
            }
        }
        mCommitted = true;
    }

    // Every replaced file back, every new one gone, the temporary files and the
    // folders made for them removed.
    void RollBack()
    {
        for (auto placed = mPlaced.rbegin(); placed != mPlaced.rend(); ++placed) {
            std::string ignored;
            if (!placed->kept.empty()) {
                if (!NAtomicFile::Promote(placed->kept, placed->target, ignored)) {
                    NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1,
                              "Restore: %s could not be put back (%s); the old file is kept as %s",
                              placed->target.c_str(), ignored.c_str(), placed->kept.c_str());
                    continue;
                }
                // A rename between two names of one file leaves both.
                ::unlink(placed->kept.c_str());
            } else if (!Exists(placed->target + STAGED_SUFFIX)) {
                // Only a file the restore itself put there goes.
                ::unlink(placed->target.c_str());
            }
        }
        mPlaced.clear();
        for (const auto& file : mStaged) {
            ::unlink(file.first.c_str());
        }
        for (auto folder = mFolders.rbegin(); folder != mFolders.rend(); ++folder) {
            // Only an empty folder goes; one the program filled meanwhile stays.
            ::rmdir(folder->c_str());
        }
        mFolders.clear();
    }

private:
    struct Placed {
        std::string target;
        // Empty when there was no file before.
        std::string kept;
    };

    // A second name for the old file, so that the target itself never goes missing.
    static bool KeepAside(const std::string& target, const std::string& kept, std::string& reason)
    {
        ::unlink(kept.c_str());
        if (::link(target.c_str(), kept.c_str()) == 0) {
            return true;
        }
        std::error_code error;
        fs::copy_file(target, kept, fs::copy_options::overwrite_existing, error);
        if (error) {
            reason = "keep " + target + ": " + error.message();
            return false;
        }
        return true;
    }

    std::vector<std::pair<std::string, std::string>> mStaged;
    std::vector<Placed> mPlaced;
    std::vector<fs::path> mFolders;
    bool mCommitted = false;
};

NRestore::NRestore() : NRestore(Limits()) {}

NRestore::NRestore(Limits limits) : mLimits(std::move(limits))
{
    if (!mLimits.mFreeSpace) {
        mLimits.mFreeSpace = &FileSystemFreeSpace;
    }
    mTotalRestoreFiles.Init(0, 0, 2147483647, "TotalRestoreFiles");
    mNumFilesRestored.Init(0, 0, 2147483647, "NumFilesRestored");
    mFileProcessed.Init("", "FileProcessed");
}

NRestore::ENTRY_RULE NRestore::GetRule(const std::string& name, bool keepAccessCodes)
{
    if (Contains(name, ".counters") || Contains(name, "toolstore")) {
        return LEFT_OUT;
    }
    if (keepAccessCodes && NSecretFiles::HoldsSecret(name)) {
        return PASSED_OVER;
    }
    if (Contains(name, ".dat")) {
        return WRITTEN;
    }
    if (Contains(name, ".csv")) {
        return PASSED_OVER;
    }
    const std::string first = FirstElement(name);
    // "savedJobs" and "Frames" hold the jobs and the frame database; the backup takes them.
    for (const char* folder : {"setup", "logs", "jobs", "frames", "savedJobs", "Frames"}) {
        if (first == folder) {
            return WRITTEN;
        }
    }
    return PASSED_OVER;
}

bool NRestore::GetTarget(const std::string& name, const std::string& root, std::string& target)
{
    const fs::path relative(name);
    if (name.empty() || relative.is_absolute() || name.front() == '/') {
        return false;
    }
    for (const fs::path& part : relative) {
        if (part == "..") {
            return false;
        }
    }
    std::error_code error;
    const fs::path base = fs::weakly_canonical(fs::path(root), error);
    if (error) {
        return false;
    }
    // Links already on the disk are followed: a folder or a file that is a link to
    // elsewhere would carry the write out of the working folder.
    const fs::path resolved = fs::weakly_canonical(base / relative, error);
    if (error || !IsBelow(resolved, base)) {
        return false;
    }
    target = (base / relative).lexically_normal().string();
    return true;
}

std::vector<NRestore::Entry> NRestore::ListEntries(const std::string& archive, const std::string& root,
                                                   bool keepAccessCodes)
{
    const zip_int64_t count = zip_get_num_entries(gZipFile, 0);
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(gZipFile, entry.index, 0);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (name == nullptr || zip_stat_index(gZipFile, entry.index, 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0) {
            throw MakeError("ERR_DAMAGED_ARCHIVE", archive, name != nullptr ? name : std::to_string(i),
                            zip_error_strerror(zip_get_error(gZipFile)));
        }
        entry.name = name;
        entry.size = stat.size;
        entry.rule = GetRule(entry.name, keepAccessCodes);
        if (entry.rule == PASSED_OVER && keepAccessCodes && NSecretFiles::HoldsSecret(entry.name)) {
            mAccessCodesKept = true;
        }
        const bool isFolder = !entry.name.empty() && entry.name.back() == '/';
        if (entry.rule == WRITTEN && !isFolder && !GetTarget(entry.name, root, entry.target)) {
            const NUtils::NWException refused = MakeError("ERR_ENTRY_OUTSIDE", archive, entry.name, "");
            std::printf("%s\n", refused.ToString().c_str());
            NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_2, "%s", refused.ToString().c_str());
            mRefused.push_back(refused);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void NRestore::CheckSize(const std::string& archive, const std::vector<Entry>& entries, const std::string& root) const
{
    // Every entry is read, so every entry counts; a sum that would wrap is too large anyway.
    unsigned long long total = 0;
    for (const Entry& entry : entries) {
        total = entry.size > ~0ull - total ? ~0ull : total + entry.size;
    }
    if (total > mLimits.mMaxUnpackedBytes) {
        throw MakeError("ERR_TOO_LARGE", archive, std::to_string(mLimits.mMaxUnpackedBytes), std::to_string(total));
    }
    const unsigned long long free = mLimits.mFreeSpace(root);
    const unsigned long long room = free > mLimits.mFreeSpaceMargin ? free - mLimits.mFreeSpaceMargin : 0;
    if (total > room) {
        throw MakeError("ERR_NO_SPACE", archive, std::to_string(room), std::to_string(total));
    }
}

void NRestore::StageEntries(const std::string& archive, const std::vector<Entry>& entries, Staging& staging)
{
    const int total = mTotalRestoreFiles.GetValue();
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const Entry& entry = entries[static_cast<size_t>(i)];
        // Every entry is read, also those that stay out, so that damage anywhere
        // refuses the whole archive before a single file changed.
        const bool written = i < total && !entry.target.empty();
        std::string reason;
        std::optional<StagedFile> file;
        if (written) {
            const std::string temporary = entry.target + STAGED_SUFFIX;
            if (!staging.MakeFolders(fs::path(entry.target).parent_path(), reason) ||
                !file.emplace(temporary, entry.target).Open(reason)) {
                throw MakeError("ERR_WRITE_ENTRY", "", entry.name, reason);
            }
            staging.Add(temporary, entry.target);
        }
        const StreamResult result = StreamEntry(entry.index, entry.size, file ? &*file : nullptr, reason);
        if (result == StreamResult::DAMAGED) {
            throw MakeError("ERR_DAMAGED_ARCHIVE", archive, entry.name, reason);
        }
        if (result == StreamResult::NOT_WRITTEN || (file && !file->Finish(reason))) {
            throw MakeError("ERR_WRITE_ENTRY", "", entry.name, reason);
        }
        if (i < total && entry.rule != LEFT_OUT) {
            mNumFilesRestored.SetValue(mNumFilesRestored.GetValue() + 1);
            mFileProcessed.SetValue(entry.name);
        }
    }
}

void NRestore::RestoreBackup(unsigned /*options*/, std::string archive, std::string /*folder*/, bool, bool)
{
    const NArchiveLock hold;
    mRefused.clear();
    mAccessCodesKept = false;
    int code = 0;
    gZipFile = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (gZipFile == nullptr) {
        const std::string error = "Failed to open output file" + archive + ": " + QTV::NZip::ErrorText(code);
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "%s", error.c_str());
        throw std::runtime_error(error);
    }
    const std::string root = fs::current_path().string();
    const bool keepAccessCodes = !mRestoreAccessCodes;
    Staging staging;
    try {
        const std::vector<Entry> entries = ListEntries(archive, root, keepAccessCodes);
        CheckSize(archive, entries, root);
        if (!entries.empty()) {
            mTotalRestoreFiles.SetValue(static_cast<int>(entries.size()));
        }
        StageEntries(archive, entries, staging);
    } catch (const NUtils::NWException& error) {
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "%s", error.ToString().c_str());
        QTV::NZip::CloseZipFile();
        throw;
    }
    QTV::NZip::CloseZipFile();

    // From here on the program must not write its settings over the restored files.
    NSetupSystem::HoldSaving();
    NDynamicSetupSystem* dynamicSetup = NDynamicSetupSystem::GetSetup();
    const bool dynamicEnabled = dynamicSetup->mEnabled.exchange(false);
    std::string failed;
    std::string reason;
    if (!staging.PutInPlace(failed, reason)) {
        staging.RollBack();
        NSetupSystem::ReleaseSaving();
        dynamicSetup->mEnabled = dynamicEnabled;
        const NUtils::NWException error = MakeError("ERR_WRITE_ENTRY", "", failed, reason);
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "%s", error.ToString().c_str());
        throw error;
    }
    staging.Commit();
    // The saving stays held into the shut-down: its final save writes nothing.
    NSetupSystem::ShutDown();
    std::string secureError;
    if (!NSecretFiles::Secure(root + "/setup", secureError)) {
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Restore: %s", secureError.c_str());
    }
    if (mAccessCodesKept) {
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_2, "%s",
                  MakeError("CODES_KEPT", archive, "", "").ToString().c_str());
    }
    NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Restored %s: %d entries handled", archive.c_str(),
              mNumFilesRestored.GetValue());
}
