#include "machine/NRestore.h"

#include "machine/NArchiveLock.h"
#include "machine/NRestore_Language.h"
#include "params/NAtomicFile.h"
#include "params/NDynamicSetupSystem.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NZip.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void NRestore_Language::DefineText()
{
    SetText("ERR_OPEN_ARCHIVE", "Failed to open output file%NAME%: %REASON%");
    SetText("ERR_DAMAGED_ARCHIVE",
            "The backup %NAME% is damaged (entry \"%ENTRY%\": %REASON%). Nothing was restored.");
    SetText("ERR_ENTRY_OUTSIDE",
            "The entry \"%ENTRY%\" of the backup is not restored: its path leads outside the working folder.");
    SetText("ERR_WRITE_ENTRY", "The file %ENTRY% could not be restored: %REASON%");
}

struct NRestore::Entry {
    std::string name;
    ENTRY_RULE rule = PASSED_OVER;
    // Empty unless the entry is to be written.
    std::string target;
    std::string content;
};

namespace {

const NLogSource gLog("Restore");

// Where a file waits, complete on the disk, until every entry has been written.
const char* const STAGED_SUFFIX = ".restore";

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

// The entry's bytes, read to its end so that libzip checks its CRC; false with
// libzip's reason when the entry does not come back intact.
bool ReadEntry(zip_uint64_t index, std::string& content, std::string& reason)
{
    zip_file_t* file = zip_fopen_index(gZipFile, index, 0);
    if (file == nullptr) {
        reason = zip_error_strerror(zip_get_error(gZipFile));
        return false;
    }
    content.clear();
    char chunk[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, chunk, sizeof chunk)) > 0) {
        content.append(chunk, static_cast<size_t>(n));
    }
    if (n < 0) {
        reason = zip_error_strerror(zip_file_get_error(file));
        zip_fclose(file);
        return false;
    }
    const int closed = zip_fclose(file);
    if (closed != 0) {
        reason = QTV::NZip::ErrorText(closed);
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(gZipFile, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size != content.size()) {
        reason = "size mismatch";
        return false;
    }
    return true;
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

void RemoveStaged(const std::vector<std::pair<std::string, std::string>>& staged)
{
    for (const auto& file : staged) {
        std::error_code ignored;
        fs::remove(file.first, ignored);
    }
}

} // namespace

NRestore::NRestore()
{
    mTotalRestoreFiles.Init(0, 0, 2147483647, "TotalRestoreFiles");
    mNumFilesRestored.Init(0, 0, 2147483647, "NumFilesRestored");
    mFileProcessed.Init("", "FileProcessed");
}

NRestore::ENTRY_RULE NRestore::GetRule(const std::string& name)
{
    if (Contains(name, ".counters") || Contains(name, "toolstore")) {
        return LEFT_OUT;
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

std::vector<NRestore::Entry> NRestore::ReadArchive(const std::string& archive, const std::string& root)
{
    const zip_int64_t count = zip_get_num_entries(gZipFile, 0);
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(gZipFile, index, 0);
        if (name == nullptr) {
            throw MakeError("ERR_DAMAGED_ARCHIVE", archive, std::to_string(i),
                            zip_error_strerror(zip_get_error(gZipFile)));
        }
        Entry entry;
        entry.name = name;
        entry.rule = GetRule(entry.name);
        // Every entry is read, also those that stay out, so that damage anywhere
        // refuses the whole archive before a single file changed.
        std::string content;
        std::string reason;
        if (!ReadEntry(index, content, reason)) {
            throw MakeError("ERR_DAMAGED_ARCHIVE", archive, entry.name, reason);
        }
        const bool isFolder = !entry.name.empty() && entry.name.back() == '/';
        if (entry.rule == WRITTEN && !isFolder) {
            if (GetTarget(entry.name, root, entry.target)) {
                entry.content = std::move(content);
            } else {
                const NUtils::NWException refused = MakeError("ERR_ENTRY_OUTSIDE", archive, entry.name, "");
                std::printf("%s\n", refused.ToString().c_str());
                NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_2, "%s", refused.ToString().c_str());
                mRefused.push_back(refused);
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void NRestore::WriteEntries(const std::vector<Entry>& entries, int total)
{
    // Every file goes to a complete temporary copy first; only when all of them are
    // on the disk does any file of the machine change. Of two entries of one name
    // the later one wins, as it would when written in place.
    std::vector<std::pair<std::string, std::string>> staged;
    for (int i = 0; i < total && i < static_cast<int>(entries.size()); ++i) {
        const Entry& entry = entries[static_cast<size_t>(i)];
        if (entry.rule == LEFT_OUT) {
            continue;
        }
        if (!entry.target.empty()) {
            std::error_code error;
            fs::create_directories(fs::path(entry.target).parent_path(), error);
            std::string reason = error ? error.message() : std::string();
            const std::string temporary = entry.target + STAGED_SUFFIX;
            if (error || !NAtomicFile::Replace(temporary, entry.content, reason)) {
                RemoveStaged(staged);
                throw MakeError("ERR_WRITE_ENTRY", "", entry.name, reason);
            }
            const std::pair<std::string, std::string> file(temporary, entry.target);
            if (std::find(staged.begin(), staged.end(), file) == staged.end()) {
                staged.push_back(file);
            }
        }
        mNumFilesRestored.SetValue(mNumFilesRestored.GetValue() + 1);
        mFileProcessed.SetValue(entry.name);
    }

    std::optional<NUtils::NWException> failure;
    for (const auto& [temporary, target] : staged) {
        std::string reason;
        if (!NAtomicFile::Promote(temporary, target, reason) && !failure) {
            failure = MakeError("ERR_WRITE_ENTRY", "", target, reason);
        }
    }
    if (failure) {
        RemoveStaged(staged);
        throw *failure;
    }
}

void NRestore::RestoreBackup(unsigned /*options*/, std::string archive, std::string /*folder*/, bool, bool)
{
    const NArchiveLock hold;
    mRefused.clear();
    int code = 0;
    gZipFile = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (gZipFile == nullptr) {
        const NUtils::NWException error = MakeError("ERR_OPEN_ARCHIVE", archive, "", QTV::NZip::ErrorText(code));
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "%s", error.ToString().c_str());
        throw error;
    }
    std::vector<Entry> entries;
    try {
        entries = ReadArchive(archive, fs::current_path().string());
    } catch (const NUtils::NWException& error) {
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "%s", error.ToString().c_str());
        throw;
    }
    QTV::NZip::CloseZipFile();

    // From here on the program must not write its settings over the restored files.
    NSetupSystem::ShutDown();
    NDynamicSetupSystem::GetSetup()->mEnabled = false;

    if (entries.empty()) {
        return;
    }
    mTotalRestoreFiles.SetValue(static_cast<int>(entries.size()));
    WriteEntries(entries, mTotalRestoreFiles.GetValue());
    NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Restored %s: %d entries handled", archive.c_str(),
              mNumFilesRestored.GetValue());
}
