#include "machine/NBackup.h"

#include "machine/NArchiveLock.h"
#include "machine/NBackup_Language.h"
#include "params/NDoubleParam.h"
#include "params/NSecretFiles.h"
#include "params/NStringParam.h"
#include "tracer/TracerText.h"
#include "utils/NCommandRunner.h"
#include "utils/NDiskUtils.h"
#include "utils/NFileWriter.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NSystemTime.h"
#include "utils/NWException.h"
#include "utils/NZip.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

void NBackup_Language::DefineText()
{
    SetText("ERR_OPEN_ARCHIVE", "Failed to open output file%NAME%: %REASON%");
    SetText("ERR_NOT_WRITTEN", "unable to create backup %NAME%");
    SetText("ERR_NO_REMOVABLE_DISK", "No removable disk was found to take the backup.");
}

namespace {

const NLogSource gLog("Backup");

const NUtils::NWClassID& Table()
{
    return TracerText::ClassOf<NBackup_Language>();
}

[[noreturn]] void Throw(const char* key, const std::string& name, const std::string& reason = std::string())
{
    NUtils::NWStringVar variables;
    variables.Set("NAME", name);
    variables.Set("REASON", reason);
    throw NUtils::NWException(NUtils::NWStringID(Table(), key), variables);
}

// The whole file as it is now. libzip reads file sources only when the archive is
// closed; a log line written in between would then fail the whole archive, so every
// file is taken into memory when it is added.
bool ReadWholeFile(const std::string& path, std::string& content)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream buffer;
    buffer << file.rdbuf();
    if (file.bad()) {
        return false;
    }
    content = buffer.str();
    return true;
}

// A serial number is typed in by a technician; it names one file and never a folder.
std::string FileNamePart(const std::string& text)
{
    std::string part = text;
    for (char& c : part) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return part;
}

// A regular file in its own right: a link is taken for nothing, whatever it names.
bool IsOwnFile(const fs::directory_entry& entry)
{
    std::error_code error;
    return entry.symlink_status(error).type() == fs::file_type::regular && !error;
}

// Each regular file in its own right directly in folder; a folder that cannot be read
// has none.
template <typename Visit>
void ForEachOwnFile(const std::string& folder, Visit visit)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (IsOwnFile(*entry)) {
            visit(*entry);
        }
    }
}

struct Archive {
    std::string path;
    fs::file_time_type time;
};

// The archives directly in folder, oldest first; equal times in path order.
std::vector<Archive> ListArchives(const std::string& folder)
{
    std::vector<Archive> archives;
    ForEachOwnFile(folder, [&archives](const fs::directory_entry& entry) {
        if (NBackup::IsArchiveName(entry.path().filename().string())) {
            std::error_code fileError;
            const fs::file_time_type time = entry.last_write_time(fileError);
            if (!fileError) {
                archives.push_back({entry.path().generic_string(), time});
            }
        }
    });
    std::sort(archives.begin(), archives.end(), [](const Archive& a, const Archive& b) {
        return a.time != b.time ? a.time < b.time : a.path < b.path;
    });
    return archives;
}

void Remove(const std::string& path)
{
    std::error_code error;
    if (!fs::remove(path, error) || error) {
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_2, "Unable to delete old backup %s: %s", path.c_str(),
                  error.message().c_str());
        return;
    }
    NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Deleted old backup %s", path.c_str());
}

} // namespace

NBackup::NBackup(NStringParam* name) : mName(name)
{
    mNumFilesZipped.Init(0, 0, 2147483647, "NumFilesZipped");
    mNumFilesToZip.Init(0, 0, 2147483647, "NumFilesToZip");
    NFolder temp("temp");
}

std::string NBackup::DateText(const NSystemTime& time)
{
    return std::to_string(time.mYear) + "-" + std::to_string(time.mMonth) + "-" + std::to_string(time.mDay);
}

std::string NBackup::MakeArchiveName(std::string folder, const NStringParam* name, const NSystemTime& time)
{
    std::string archive = std::move(folder) + "ZDR";
    if (name != nullptr) {
        archive += "_" + FileNamePart(name->GetValue());
    }
    archive += "_" + DateText(time) + "_" + std::to_string(time.mHour) + "-" + std::to_string(time.mMinute) + "-" +
               std::to_string(time.mSecond) + ".zip";
    return archive;
}

bool NBackup::IsArchiveName(const std::string& fileName)
{
    const std::string prefix = "ZDR_";
    const std::string suffix = ".zip";
    return fileName.size() >= prefix.size() + suffix.size() && fileName.compare(0, prefix.size(), prefix) == 0 &&
           fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool NBackup::IsUnfinishedArchiveName(const std::string& fileName)
{
    constexpr size_t MARK_LENGTH = 6;
    if (fileName.size() <= MARK_LENGTH + 1 || fileName[fileName.size() - MARK_LENGTH - 1] != '.') {
        return false;
    }
    const std::string mark = fileName.substr(fileName.size() - MARK_LENGTH);
    return std::all_of(mark.begin(), mark.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }) &&
           IsArchiveName(fileName.substr(0, fileName.size() - MARK_LENGTH - 1));
}

void NBackup::RemoveUnfinishedArchives(const NArchiveLock& /*held*/, const std::string& folder)
{
    ForEachOwnFile(folder, [](const fs::directory_entry& entry) {
        if (!IsUnfinishedArchiveName(entry.path().filename().string())) {
            return;
        }
        std::error_code removeError;
        const std::string path = entry.path().generic_string();
        if (fs::remove(entry.path(), removeError)) {
            NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_2, "Removed the unfinished backup %s", path.c_str());
        } else if (removeError) {
            NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_2, "Unable to remove the unfinished backup %s: %s",
                      path.c_str(), removeError.message().c_str());
        }
    });
}

std::optional<NBackup::ArchiveAge> NBackup::FindNewestArchive(const std::string& folder)
{
    const auto now = fs::file_time_type::clock::now();
    std::optional<ArchiveAge> newest;
    ForEachOwnFile(folder, [&](const fs::directory_entry& entry) {
        const std::string path = entry.path().generic_string();
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".zip") != 0) {
            return;
        }
        std::error_code gone;
        const fs::file_time_type written = entry.last_write_time(gone);
        if (gone) {
            return;
        }
        const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now - written).count();
        // Equal ages go to the first path, as the folder listing sorts them.
        if (!newest || seconds < newest->seconds || (seconds == newest->seconds && path < newest->path)) {
            newest = ArchiveAge{path, seconds};
        }
    });
    return newest;
}

void NBackup::AddFolder(std::string folder, std::string pattern)
{
    NFolder source(folder);
    source.ScanForFiles();
    for (const std::string& path : source.GetFiles()) {
        if (pattern == "*" || path.find(pattern) != std::string::npos) {
            mFiles.push_back(path);
        }
    }
}

void NBackup::AddSubFolder(std::string folder, std::string pattern)
{
    AddFolder(folder + "/", pattern);
    NFolder source(folder);
    source.ScanForFolders();
    for (const std::string& subFolder : source.GetFolders()) {
        AddSubFolder(subFolder, pattern);
    }
}

void NBackup::CollectFiles()
{
    std::printf("Add files to backup %s\nAdd system files\n", mArchiveName.c_str());
    AddFolder("setup", ".xml");
    AddFolder("setup/process", ".xml");
    AddFolder("setup/toolstore", ".xml");
    AddFolder("logs", ".log");
    AddFolder("logs", ".csv");
    AddFolder("setup", ".dat");
    AddSubFolder("temp");
    std::printf("Add job files \n");
    AddFolder("jobs", ".job");
    // The cycle stores every job in "savedJobs" and the frame database lives in
    // "Frames", one folder per manufacturer: without them a restored machine would
    // have lost its jobs and frames.
    AddFolder("savedJobs", ".job");
    std::printf("Add frame files \n");
    AddFolder("frames", ".frame");
    AddSubFolder("Frames", ".frame");
}

bool NBackup::AddFile(const std::string& path)
{
    std::string content;
    if (!ReadWholeFile(path, content)) {
        return false;
    }
    // libzip takes no buffer for an empty entry, so none is made for one.
    void* data = nullptr;
    if (!content.empty()) {
        data = std::malloc(content.size());
        if (data == nullptr) {
            return false;
        }
        std::memcpy(data, content.data(), content.size());
    }
    // The source frees the copy, also when adding fails below.
    zip_source_t* source = zip_source_buffer(gZipFile, data, content.size(), data != nullptr ? 1 : 0);
    if (source == nullptr) {
        std::free(data);
        return false;
    }
    if (zip_file_add(gZipFile, path.c_str(), source, 0) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

void NBackup::WriteArchive(NDoubleParam* progress)
{
    std::printf("Creating backup %s\nzip_open\n", mArchiveName.c_str());
    int code = 0;
    gZipFile = zip_open(mArchiveName.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    std::printf("zip_open done with code %d\n", code);
    if (gZipFile == nullptr) {
        const std::string reason = QTV::NZip::ErrorText(code);
        std::printf("Error: Failed to open output file%s: %s\n", mArchiveName.c_str(), reason.c_str());
        Throw("ERR_OPEN_ARCHIVE", mArchiveName, reason);
    }

    mNumFilesToZip.SetValue(static_cast<int>(mFiles.size()));
    for (size_t i = 0; i < mFiles.size(); ++i) {
        mNumFilesZipped.SetValue(static_cast<int>(i + 1));
        const std::string& path = mFiles[i];
        if (NFileWriter::FileExists(path) && !AddFile(path)) {
            std::printf("error adding file: %s\nFailed to create buffer\n", path.c_str());
            mSkipped.push_back(path);
        }
        if (progress != nullptr) {
            progress->SetValue(static_cast<double>(mNumFilesZipped.GetValue()) / mNumFilesToZip.GetValue() * 100.0);
        }
    }

    QTV::NZip::CloseZipFile();
    // The archive carries the access codes' hashes: for the program's user alone
    // (a stick's file system may have no modes to set).
    std::string secureError;
    if (!NSecretFiles::SecureFile(mArchiveName, secureError)) {
        std::printf("%s\n", secureError.c_str());
    }
    std::this_thread::sleep_for(mPauseAfterClose);
    if (!NFileWriter::FileExists(mArchiveName)) {
        std::printf("unable to create backup %s\n", mArchiveName.c_str());
        Throw("ERR_NOT_WRITTEN", mArchiveName);
    }
}

void NBackup::Execute(unsigned /*options*/, std::string folder, std::string /*workingFolder*/,
                      NDoubleParam* progress)
{
    const NArchiveLock hold;
    NFolder backups("backups");
    RemoveUnfinishedArchives(hold, NFolder::NormalisePath(folder));
    mFiles.clear();
    mSkipped.clear();
    mNumFilesToZip.SetValue(0);
    mNumFilesZipped.SetValue(0);
    std::printf("Backup Started\n");

    const std::unique_ptr<NSystemTime> now = NSystemTime::GetCurrentTimes();
    mArchiveName = MakeArchiveName(NFolder::AddSlash(NFolder::NormalisePath(folder)), mName, *now);

    std::optional<NUtils::NWException> failure;
    try {
        CollectFiles();
        WriteArchive(progress);
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Backup %s written with %zu files",
                  mArchiveName.c_str(), mFiles.size() - mSkipped.size());
    } catch (const NUtils::NWException& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = NUtils::NWException(std::string(error.what()));
    }
    std::fflush(stdout);

    PruneLocalBackups(hold);
    NCommandRunner::Get()->Run({"/usr/bin/sync"});
    if (failure) {
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Backup failed: %s", failure->ToString().c_str());
        throw *failure;
    }
}

void NBackup::ExecuteOnRemovableDisk(unsigned options, NDoubleParam* progress)
{
    const std::string disk = NDiskUtils::FindRemovableDisk();
    if (disk.empty()) {
        Throw("ERR_NO_REMOVABLE_DISK", std::string());
    }
    Execute(options, NFolder::AddSlash(disk), NFolder::AddSlash(NFolder::GetCurrentWorkingDirectory()), progress);
}

void NBackup::LimitNumOfBackups()
{
    const NArchiveLock hold;
    PruneLocalBackups(hold);
}

void NBackup::PruneLocalBackups(const NArchiveLock& held)
{
    NFolder backups("backups");
    RemoveUnfinishedArchives(held, backups.GetPath());
    LimitNumOfBackups(backups.GetPath(), *NSystemTime::GetCurrentTimes());
}

void NBackup::LimitNumOfBackups(const std::string& folder, const NSystemTime& today)
{
    std::vector<Archive> archives = ListArchives(folder);
    if (archives.empty()) {
        return;
    }
    const Archive newest = *std::max_element(archives.begin(), archives.end(), [](const Archive& a, const Archive& b) {
        return a.time != b.time ? a.time < b.time : a.path > b.path;
    });
    // The date stands between two "_" in the name: "2024-3-1" must not match the 17th.
    const std::string todayText = "_" + DateText(today) + "_";
    std::vector<Archive> ofToday;
    for (const Archive& archive : archives) {
        const std::string fileName = fs::path(archive.path).filename().string();
        if (archive.path != newest.path && newest.time - archive.time <= std::chrono::hours(24) &&
            fileName.find(todayText) != std::string::npos) {
            ofToday.push_back(archive);
        }
    }
    std::printf("Found %zu backups within 1 day\n", ofToday.size());
    for (size_t i = 0; i + (MAX_ARCHIVES_OF_TODAY - 1) < ofToday.size(); ++i) {
        Remove(ofToday[i].path);
    }

    archives = ListArchives(folder);
    for (size_t i = 0; i + MAX_ARCHIVES < archives.size(); ++i) {
        Remove(archives[i].path);
    }
}
