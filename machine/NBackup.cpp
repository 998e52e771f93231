#include "machine/NBackup.h"

#include "machine/NArchiveLock.h"
#include "machine/NBackup_Language.h"
#include "params/NDoubleParam.h"
#include "params/NSecretFiles.h"
#include "params/NStringParam.h"
#include "tracer/TracerText.h"
#include "utils/NCommandRunner.h"
#include "utils/NDiskUtils.h"
#include "utils/NFileDescriptor.h"
#include "utils/NFileReader.h"
#include "utils/NFileWriter.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NSystemTime.h"
#include "utils/NWException.h"
#include "utils/NZip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

void NBackup_Language::DefineText()
{
    SetText("ERR_OPEN_ARCHIVE", "Failed to open output file%NAME%: %REASON%");
    SetText("ERR_NOT_WRITTEN", "unable to create backup %NAME%");
    SetText("ERR_NO_REMOVABLE_DISK", "No removable disk was found to take the backup.");
    SetText("ERR_ABANDONED", "The backup %NAME% was stopped before it was finished: no archive was kept.");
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

// The archive as libzip writes it, which it does only when it is closed. Each file
// is a source of ours that libzip opens when it reaches it: through the opener that
// refuses links and FIFOs, read in libzip's own pieces and closed again. The
// archive's memory is that of one piece whatever the size of the folder, and one
// descriptor is open at a time.
class NBackup::Writer {
public:
    Writer(NBackup& backup, NDoubleParam* progress, const StopWatch& stop)
        : mBackup(backup), mProgress(progress), mStop(stop)
    {
        // libzip asks between the pieces it writes, so a stop ends the close at once.
        zip_register_cancel_callback_with_state(gZipFile, &Writer::Cancel, nullptr, this);
    }
    // An archive still open here was given up on: it goes before the files its
    // sources read.
    ~Writer() { QTV::NZip::DiscardZipFile(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Adds the collected file at position; one that cannot be opened now is left out.
    void Add(size_t position);
    // Writes the archive. A file that goes while it is written is left out and the
    // rest written again; an archive libzip cannot write is dropped, for the caller's
    // check to find it missing. Throws ERR_ABANDONED once the stop says so.
    void Close();
    void AbandonIfStopped() const
    {
        if (mStop && mStop()) {
            Abandon();
        }
    }

private:
    struct Entry {
        Entry(Writer& writer, std::string path, size_t position, const struct stat& status)
            : mWriter(writer), mPath(std::move(path)), mPosition(position),
              mSize(static_cast<zip_uint64_t>(status.st_size)), mModified(status.st_mtime)
        {
            zip_error_init(&mError);
        }
        ~Entry() { zip_error_fini(&mError); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        Writer& mWriter;
        const std::string mPath;
        const size_t mPosition;
        // As the file was when it was added: a log that grows meanwhile gives what it
        // held then, as the entry's header says.
        const zip_uint64_t mSize;
        const time_t mModified;
        zip_uint64_t mIndex = 0;
        std::optional<NFileDescriptor> mFile;
        zip_uint64_t mRead = 0;
        zip_error_t mError;
        bool mFailed = false;
        bool mDropped = false;
    };

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
    static int Cancel(zip_t* archive, void* state);
    zip_int64_t Open(Entry& entry);
    zip_int64_t Read(Entry& entry, void* data, zip_uint64_t length);
    bool DropFailedEntries();
    [[noreturn]] void Abandon() const;

    NBackup& mBackup;
    NDoubleParam* const mProgress;
    const StopWatch& mStop;
    // A deque keeps each entry where its source points to it.
    std::deque<Entry> mEntries;
    bool mCancelled = false;
};

void NBackup::Writer::Add(size_t position)
{
    const std::string& path = mBackup.mFiles[position];
    const NFileDescriptor file = NFileReader::OpenWithoutLink(path);
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0) {
        // A file that went since it was listed is no loss.
        if (errno != ENOENT) {
            std::printf("error adding file: %s\nFailed to create buffer\n", path.c_str());
            mBackup.mSkipped.push_back(path);
        }
        return;
    }
    Entry& entry = mEntries.emplace_back(*this, path, position, status);
    zip_source_t* source = zip_source_function(gZipFile, &Writer::Callback, &entry);
    const zip_int64_t index = source != nullptr ? zip_file_add(gZipFile, path.c_str(), source, 0) : -1;
    if (index < 0) {
        if (source != nullptr) {
            zip_source_free(source);
        }
        mEntries.pop_back();
        std::printf("error adding file: %s\nFailed to create buffer\n", path.c_str());
        mBackup.mSkipped.push_back(path);
        return;
    }
    entry.mIndex = static_cast<zip_uint64_t>(index);
}

void NBackup::Writer::Close()
{
    for (;;) {
        if (QTV::NZip::TryCloseZipFile()) {
            return;
        }
        if (mCancelled) {
            Abandon();
        }
        if (!DropFailedEntries()) {
            QTV::NZip::DiscardZipFile();
            return;
        }
    }
}

bool NBackup::Writer::DropFailedEntries()
{
    bool dropped = false;
    for (Entry& entry : mEntries) {
        if (entry.mFailed && !entry.mDropped && zip_delete(gZipFile, entry.mIndex) == 0) {
            std::printf("%s went while the backup was written: left out\n", entry.mPath.c_str());
            entry.mDropped = true;
            mBackup.mSkipped.push_back(entry.mPath);
            dropped = true;
        }
    }
    return dropped;
}

void NBackup::Writer::Abandon() const
{
    // libzip has removed its temporary file; the archive is dropped unwritten.
    QTV::NZip::DiscardZipFile();
    std::printf("Backup %s abandoned for a stop\n", mBackup.mArchiveName.c_str());
    Throw("ERR_ABANDONED", mBackup.mArchiveName);
}

int NBackup::Writer::Cancel(zip_t* /*archive*/, void* state)
{
    auto& writer = *static_cast<Writer*>(state);
    try {
        writer.mCancelled = writer.mCancelled || (writer.mStop && writer.mStop());
    } catch (...) {
        // A watch that cannot answer is taken for a stop: nothing may cross libzip.
        writer.mCancelled = true;
    }
    return writer.mCancelled ? 1 : 0;
}

zip_int64_t NBackup::Writer::Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    Entry& entry = *static_cast<Entry*>(state);
    try {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            return entry.mWriter.Open(entry);
        case ZIP_SOURCE_READ:
            return entry.mWriter.Read(entry, data, length);
        case ZIP_SOURCE_CLOSE:
            entry.mFile.reset();
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&entry.mError, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = entry.mSize;
            stat->mtime = entry.mModified;
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&entry.mError, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_FREE:
            // The entry belongs to the writer.
            return 0;
        default:
            zip_error_set(&entry.mError, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    } catch (...) {
        // An observer of the progress that throws: nothing may cross libzip.
        entry.mFailed = true;
        zip_error_set(&entry.mError, ZIP_ER_INTERNAL, 0);
        return -1;
    }
}

zip_int64_t NBackup::Writer::Open(Entry& entry)
{
    const int count = static_cast<int>(mBackup.mFiles.size());
    mBackup.mNumFilesZipped.SetValue(static_cast<int>(entry.mPosition) + 1);
    if (mProgress != nullptr) {
        mProgress->SetValue(static_cast<double>(mBackup.mNumFilesZipped.GetValue()) / count * 100.0);
    }
    entry.mFile.emplace(NFileReader::OpenWithoutLink(entry.mPath).Release());
    if (entry.mFile->Get() < 0) {
        const int error = errno;
        entry.mFile.reset();
        entry.mFailed = true;
        zip_error_set(&entry.mError, ZIP_ER_OPEN, error);
        return -1;
    }
    entry.mRead = 0;
    return 0;
}

zip_int64_t NBackup::Writer::Read(Entry& entry, void* data, zip_uint64_t length)
{
    const size_t wanted = static_cast<size_t>(std::min(length, entry.mSize - entry.mRead));
    if (wanted == 0) {
        return 0;
    }
    ssize_t got = 0;
    do {
        got = ::read(entry.mFile->Get(), data, wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        entry.mFailed = true;
        zip_error_set(&entry.mError, ZIP_ER_READ, errno);
        return -1;
    }
    entry.mRead += static_cast<zip_uint64_t>(got);
    return got;
}

void NBackup::WriteArchive(NDoubleParam* progress, const StopWatch& stop)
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

    {
        Writer writer(*this, progress, stop);
        mNumFilesToZip.SetValue(static_cast<int>(mFiles.size()));
        for (size_t i = 0; i < mFiles.size(); ++i) {
            writer.AbandonIfStopped();
            writer.Add(i);
        }
        writer.Close();
    }
    // The last files may have been left out: the count still ends at the whole list.
    mNumFilesZipped.SetValue(mNumFilesToZip.GetValue());
    if (progress != nullptr && !mFiles.empty()) {
        progress->SetValue(100.0);
    }

    // The archive carries the access codes' hashes: for the program's user alone
    // (a stick's file system may have no modes to set).
    std::string secureError;
    if (!NSecretFiles::SecureFile(mArchiveName, secureError)) {
        std::printf("%s\n", secureError.c_str());
    }
    // A finished archive is kept whatever comes now; the stop only spares the pause.
    if (!stop || !stop()) {
        std::this_thread::sleep_for(mPauseAfterClose);
    }
    if (!NFileWriter::FileExists(mArchiveName)) {
        std::printf("unable to create backup %s\n", mArchiveName.c_str());
        Throw("ERR_NOT_WRITTEN", mArchiveName);
    }
}

void NBackup::Execute(unsigned /*options*/, std::string folder, std::string /*workingFolder*/,
                      NDoubleParam* progress, const StopWatch& stop)
{
    const NArchiveLock hold;
    NFolder backups("backups");
    const std::string target = NFolder::NormalisePath(folder);
    RemoveUnfinishedArchives(hold, target);
    mFiles.clear();
    mSkipped.clear();
    mNumFilesToZip.SetValue(0);
    mNumFilesZipped.SetValue(0);
    std::printf("Backup Started\n");

    const std::unique_ptr<NSystemTime> now = NSystemTime::GetCurrentTimes();
    mArchiveName = MakeArchiveName(NFolder::AddSlash(target), mName, *now);

    std::optional<NUtils::NWException> failure;
    try {
        CollectFiles();
        WriteArchive(progress, stop);
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Backup %s written with %zu files",
                  mArchiveName.c_str(), mFiles.size() - mSkipped.size());
    } catch (const NUtils::NWException& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = NUtils::NWException(std::string(error.what()));
    }
    std::fflush(stdout);

    if (failure) {
        // Whatever a cut short archive may have left beside it.
        RemoveUnfinishedArchives(hold, target);
    }
    PruneLocalBackups(hold);
    NCommandRunner::Get()->Run({"/usr/bin/sync"});
    if (failure) {
        NLog::Log(&gLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Backup failed: %s", failure->ToString().c_str());
        throw *failure;
    }
}

void NBackup::ExecuteOnRemovableDisk(unsigned options, NDoubleParam* progress, const StopWatch& stop)
{
    const std::string disk = NDiskUtils::FindRemovableDisk();
    if (disk.empty()) {
        Throw("ERR_NO_REMOVABLE_DISK", std::string());
    }
    Execute(options, NFolder::AddSlash(disk), NFolder::AddSlash(NFolder::GetCurrentWorkingDirectory()), progress,
            stop);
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
