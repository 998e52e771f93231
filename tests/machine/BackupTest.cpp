/*
 * Runs the backup against real files and real zip archives, and checks archive names, contents and
 * order, failures, stops in mid-write, and the pruning of old archives. BackupTest makes whole
 * backups with a scripted command runner, so disk listings are canned and sync calls can be
 * counted; its observers act on the backup's thread at a chosen file. PruneTest makes no backup:
 * it plants small files with chosen names and ages and looks at what is left. The tests use
 * relative paths such as "backups" and "setup", so they depend on the working folder.
 */
#include "machine/NArchiveLock.h"
#include "machine/NBackup.h"
#include "params/NDoubleParam.h"
#include "params/NStringParam.h"
#include "utils/NLog.h"
#include "utils/NObserver.h"
#include "utils/NSystemTime.h"
#include "utils/NZip.h"

#include "tests/machine/ArchiveTestHelpers.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace ArchiveTest;

namespace {

NSystemTime TimeOf(int year, int month, int day, int hour, int minute, int second)
{
    NSystemTime time;
    time.mYear = year;
    time.mMonth = month;
    time.mDay = day;
    time.mHour = hour;
    time.mMinute = minute;
    time.mSecond = second;
    return time;
}

// Fixture for tests that make whole backups. Members are built in the order declared and destroyed
// in reverse, so the scratch folder exists before mBackup and outlives it, and mSerial is there
// before mBackup takes its address.
class BackupTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The log thread would add its own files to "logs" while an archive is made.
        NLog::mMinLogLevel = -1;
        NCommandRunner::Install(mRunner);
        mSerial.Init("0000", "SerialNumber");
        mBackup.mPauseAfterClose = std::chrono::milliseconds(0);
    }

    // The one archive in "backups".
    std::string OnlyArchive() const
    {
        // Needs "backups" to exist, since the iterator throws otherwise. A wrong count is reported
        // without ending the test, so an empty folder gives "" instead of a call to front() on an
        // empty vector.
        std::vector<std::string> archives;
        for (const auto& entry : fs::directory_iterator("backups")) {
            archives.push_back(entry.path().generic_string());
        }
        EXPECT_EQ(archives.size(), 1u);
        return archives.empty() ? std::string() : archives.front();
    }

    ZandorTest::ScratchDir mScratch;
    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();
    NStringParam mSerial;
    NBackup mBackup{&mSerial};
};

TEST(BackupNameTest, NumbersWithoutLeadingZeros)
{
    NStringParam serial;
    serial.Init("0000", "SerialNumber");
    EXPECT_EQ(NBackup::MakeArchiveName("./backups/", &serial, TimeOf(2024, 3, 7, 9, 5, 2)),
              "./backups/ZDR_0000_2024-3-7_9-5-2.zip");
    EXPECT_EQ(NBackup::MakeArchiveName("./backups/", &serial, TimeOf(2025, 12, 31, 23, 59, 58)),
              "./backups/ZDR_0000_2025-12-31_23-59-58.zip");
    // Without a serial number parameter its underscore goes too: "ZDR_2024", not "ZDR__2024".
    EXPECT_EQ(NBackup::MakeArchiveName("/media/usb/", nullptr, TimeOf(2024, 1, 1, 0, 0, 0)),
              "/media/usb/ZDR_2024-1-1_0-0-0.zip");
}

TEST(BackupNameTest, SerialNumberNamesOneFileNeverAFolder)
{
    NStringParam serial;
    // The slashes, the backslash and the line feed each become "_", while the dots stay. The line
    // feed's underscore meets the separator before the date, hence the two in "etc_x__2024".
    serial.Init("../../etc\\x\n", "SerialNumber");
    EXPECT_EQ(NBackup::MakeArchiveName("./backups/", &serial, TimeOf(2024, 3, 7, 9, 5, 2)),
              "./backups/ZDR_.._.._etc_x__2024-3-7_9-5-2.zip");
}

TEST_F(BackupTest, ArchiveHoldsTheMachineFilesUnderTheirPaths)
{
    // Which files count depends on folder and extension: .xml and .bak directly in "setup", .log
    // and .csv directly in "logs", .job in the job folders. "temp" is taken at every depth, as
    // blob.bin two folders down shows.
    const std::vector<std::string> taken = {
        "setup/machine.xml",       "setup/a.xml.bak",    "setup/process/Edger.xml", "setup/toolstore/90825 1.xml",
        "logs/fixture.log",        "logs/fixture.csv",   "setup/Setup.dat",         "temp/LastSentJob.job",
        "temp/deep/er/blob.bin",   "jobs/7.job",         "savedJobs/12.job",        "savedJobs/3_p.job",
        "frames/old.frame",        "Frames/ACME/m.frame"};
    // Near misses: a known folder with a wrong extension, a right extension one folder too deep,
    // and a folder that is not on the list at all.
    const std::vector<std::string> notTaken = {"setup/notes.txt",   "setup/sub/inner.xml", "setup/process/readme",
                                               "logs/sub/deep.log", "jobs/7.txt",          "savedJobs/list.txt",
                                               "Frames/ACME/m.txt", "other/x.xml"};
    for (const std::string& path : taken) {
        WriteFile(path, "content of " + path + BinaryContent());
    }
    for (const std::string& path : notTaken) {
        WriteFile(path, "not taken");
    }
    // A file of zero bytes must still get its entry. It is written apart from the others because
    // they all receive content.
    WriteFile("jobs/empty.job", "");
    NDoubleParam progress;
    progress.Init(0, 0, 100, "Progress");

    // The third argument is the scratch folder's full path here and "" in other tests; the entry
    // names come out relative either way.
    mBackup.Execute(0, "./backups/", mScratch.Path() + "/", &progress);

    const std::string archive = OnlyArchive();
    // The iterator in OnlyArchive yields "backups/ZDR_...", while the backup keeps the "./" it was
    // given, so the first two characters are dropped before comparing.
    EXPECT_EQ(archive, mBackup.GetArchiveName().substr(2));
    EXPECT_EQ(fs::path(archive).filename().string().rfind("ZDR_0000_", 0), 0u);
    // It carries the access codes' hashes.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<std::string> names = WithoutLogSystemFiles(EntryNames(archive));
    // Sorting is done on copies, because names has to keep the archive's order for the position
    // checks below.
    std::vector<std::string> sortedNames = names;
    std::vector<std::string> sortedTaken = taken;
    sortedTaken.push_back("jobs/empty.job");
    std::sort(sortedNames.begin(), sortedNames.end());
    std::sort(sortedTaken.begin(), sortedTaken.end());
    EXPECT_EQ(sortedNames, sortedTaken);
    // The folders come in their fixed order: settings, logs, core records, temp, jobs, frames.
    auto position = [&names](const std::string& name) {
        // A name that is absent gets names.size(). On the left of EXPECT_LT that fails by itself;
        // on the right it would pass, and there the comparison of the full lists above catches it.
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(position("setup/machine.xml"), position("setup/process/Edger.xml"));
    EXPECT_LT(position("setup/toolstore/90825 1.xml"), position("logs/fixture.log"));
    EXPECT_LT(position("logs/fixture.csv"), position("setup/Setup.dat"));
    EXPECT_LT(position("temp/deep/er/blob.bin"), position("jobs/7.job"));
    EXPECT_LT(position("savedJobs/12.job"), position("frames/old.frame"));
    EXPECT_LT(position("frames/old.frame"), position("Frames/ACME/m.frame"));

    // Counts all entries, log system files included, because the backup's counter makes no
    // exception for them.
    EXPECT_EQ(mBackup.mNumFilesToZip.GetValue(), static_cast<int>(EntryNames(archive).size()));
    EXPECT_EQ(mBackup.mNumFilesZipped.GetValue(), mBackup.mNumFilesToZip.GetValue());
    EXPECT_DOUBLE_EQ(progress.GetValue(), 100.0);
    EXPECT_TRUE(mBackup.GetSkippedFiles().empty());
    EXPECT_EQ(mRunner->CountCalls({"/usr/bin/sync"}), 1);
}

TEST_F(BackupTest, MissingFoldersAreCreatedEmpty)
{
    WriteFile("setup/machine.xml", "<x/>");
    mBackup.Execute(0, "./backups/", "", nullptr);
    for (const char* folder : {"temp", "jobs", "savedJobs", "frames", "Frames", "logs", "backups"}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    // The created folders leave no entries of their own in the archive; the one file is all it
    // holds.
    EXPECT_EQ(WithoutLogSystemFiles(EntryNames(OnlyArchive())), std::vector<std::string>{"setup/machine.xml"});
}

TEST_F(BackupTest, AnArchiveThatCannotBeWrittenReachesTheCaller)
{
    WriteFile("setup/machine.xml", "<x/>");
    // The target folder does not exist, so creating the archive fails. The error must come out of
    // Execute, yet the steps after the archive still have to run.
    const std::string error = ErrorText([this] { mBackup.Execute(0, "./no/such/stick/", "", nullptr); });
    EXPECT_NE(error.find("unable to create backup ./no/such/stick/ZDR_0000_"), std::string::npos) << error;
    // Pruning and the disk sync still ran.
    EXPECT_EQ(mRunner->CountCalls({"/usr/bin/sync"}), 1);
    // A missing target is not created on the way, unlike the machine's own folders, and the global
    // zip handle must be back at null after the failure.
    EXPECT_FALSE(fs::exists("no"));
    EXPECT_EQ(gZipFile, nullptr);
}

TEST_F(BackupTest, NothingToArchiveIsReportedAsNoBackup)
{
    // Lines queued before the test began land in "logs" on the log thread's next pass,
    // which a slow start (an emulated board) can put in the middle of the backup; once
    // that pass has run nothing more is queued, so the folder stays empty.
    std::this_thread::sleep_for(ZandorTest::Scaled(std::chrono::milliseconds(1500)));
    // Has to come after the wait: a log file written later would be something to archive, and the
    // backup would succeed.
    fs::remove_all("logs");
    const std::string error = ErrorText([this] { mBackup.Execute(0, "./backups/", "", nullptr); });
    EXPECT_NE(error.find("unable to create backup"), std::string::npos) << error;
    // is_empty throws for a missing folder, so this also needs Execute to have created "backups"
    // before it failed.
    EXPECT_TRUE(fs::is_empty("backups"));
}

TEST_F(BackupTest, TheArchiveIsHeldForTheWholeBackup)
{
    WriteFile("setup/machine.xml", "<x/>");
    // mBusy latches: one change of the progress value seen while the lock is held is enough, and
    // later changes cannot clear it. The checks before and after Execute show that the lock is
    // held by the backup alone.
    struct Watcher : NObserver {
        void UpdateObserver(NObservable*, void*) override { mBusy = mBusy || NArchiveLock::IsBusy(); }
        bool mBusy = false;
    } watcher;
    NDoubleParam progress;
    progress.Init(0, 0, 100, "Progress");
    progress.AddObserver(&watcher);
    EXPECT_FALSE(NArchiveLock::IsBusy());
    mBackup.Execute(0, "./backups/", "", &progress);
    EXPECT_TRUE(watcher.mBusy);
    EXPECT_FALSE(NArchiveLock::IsBusy());
    progress.RemoveObserver(&watcher);
}

TEST_F(BackupTest, RemovableDiskComesFromTheDiskListing)
{
    WriteFile("setup/machine.xml", "<x/>");
    // A whole disk with nothing after its type column has no mount point, so there is nowhere to
    // write.
    mRunner->SetOutput({"lsblk"}, "sda 8:0 1 15G 0 disk \n");
    std::string error = ErrorText([this] { mBackup.ExecuteOnRemovableDisk(0, nullptr); });
    EXPECT_NE(error.find("No removable disk"), std::string::npos) << error;

    // Now a partition line ends in a mount point. That folder does not exist, so the backup still
    // fails, but the path in the error shows that the target was taken from the listing.
    mRunner->SetOutput({"lsblk"}, "`-sda1 8:1 1 15G 0 part /media/zandor-test-no-such-stick\n");
    error = ErrorText([this] { mBackup.ExecuteOnRemovableDisk(0, nullptr); });
    EXPECT_NE(error.find("/media/zandor-test-no-such-stick/ZDR_0000_"), std::string::npos) << error;
}

TEST_F(BackupTest, ABackupRemovesWhatACutBackupLeftInItsFolder)
{
    // A power cut while libzip wrote a backup onto the stick left its temporary there.
    WriteFile("setup/machine.xml", "<x/>");
    WriteFile("stick/ZDR_0000_2024-3-7_9-0-0.zip.r795u0", "partial");
    WriteFile("stick/ZDR_0000_2024-3-6_9-0-0.zip", "finished");
    // The cleaning applies to the folder the backup is written to, here "stick", not just to
    // "backups". The finished archive beside the leftover must survive it.
    mBackup.Execute(0, "./stick/", "", nullptr);
    EXPECT_FALSE(fs::exists("stick/ZDR_0000_2024-3-7_9-0-0.zip.r795u0"));
    EXPECT_TRUE(fs::exists("stick/ZDR_0000_2024-3-6_9-0-0.zip"));
    EXPECT_TRUE(fs::exists(mBackup.GetArchiveName()));
}

// Calls back whenever the observed parameter changes, on the thread that changed it:
// here the backup's own, at the moment libzip opens each file to write it.
struct OnChange : NObserver {
    explicit OnChange(std::function<void()> call) : mCall(std::move(call)) {}
    void UpdateObserver(NObservable*, void*) override { mCall(); }
    std::function<void()> mCall;
};

// A folder of saved jobs large enough that writing it takes many of libzip's pieces.
std::vector<std::string> WriteLargeJobFolder(size_t files, size_t bytesEach)
{
    std::vector<std::string> paths;
    std::string content;
    // The numbers change from line to line, so compression cannot shrink the file to almost
    // nothing. The loop overshoots by part of a line, and the resize below cuts the content to
    // exactly bytesEach.
    for (size_t i = 0; content.size() < bytesEach; ++i) {
        content += "LINE " + std::to_string(i * 7919 % 100003) + " R=" + std::to_string(i % 977) + "\r\n";
    }
    content.resize(bytesEach);
    for (size_t i = 0; i < files; ++i) {
        // Starting at 1000 keeps the names equally long for up to 9000 files, so their
        // alphabetical order is the order of creation. A later test compares this list with a
        // sorted one and relies on that.
        paths.push_back("savedJobs/" + std::to_string(1000 + i) + ".job");
        WriteFile(paths.back(), content);
    }
    return paths;
}

// The files directly in the folder, archive or not (a temporary libzip left too).
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A stop while the archive is written (the program's orderly stop, the page going)
// ends the backup at once: libzip's temporary file goes, no archive is kept, and no
// file after the one being written is read. A stop already there writes nothing.
TEST_F(BackupTest, AStopAbandonsTheArchiveBeingWritten)
{
    const struct {
        const char* when;
        int stopAtFile; // 0: before the backup
    } cases[] = {{"while the third file is written", 3}, {"before the backup", 0}};
    for (const auto& c : cases) {
        WriteLargeJobFolder(24, 256 * 1024);
        // For stopAtFile 0 the flag is set from the start. For 3 the observer sets it when the
        // counter reaches 3, and the "or" keeps it set whatever the counter does afterwards.
        std::atomic<bool> stop{c.stopAtFile == 0};
        OnChange atFile([&] { stop.store(stop.load() || mBackup.mNumFilesZipped.GetValue() == c.stopAtFile); });
        mBackup.mNumFilesZipped.AddObserver(&atFile);
        NDoubleParam progress;
        progress.Init(0, 0, 100, "Progress");
        // The runner counts calls across both cases, so each case compares with the number before
        // it.
        const int syncs = mRunner->CountCalls({"/usr/bin/sync"});

        const std::string error =
            ErrorText([&] { mBackup.Execute(0, "./backups/", "", &progress, [&] { return stop.load(); }); });

        mBackup.mNumFilesZipped.RemoveObserver(&atFile);
        EXPECT_NE(error.find("was stopped before it was finished"), std::string::npos) << c.when << ": " << error;
        // The folder itself exists but must be empty; a temporary file left by libzip would show
        // up here as well.
        EXPECT_EQ(FilesIn("backups"), std::vector<std::string>{}) << c.when;
        // The first case ends at 3 of 24 files. The second expects 0 from the same mBackup, so the
        // counter must not carry over from the backup before.
        EXPECT_EQ(mBackup.mNumFilesZipped.GetValue(), c.stopAtFile) << c.when;
        EXPECT_LT(progress.GetValue(), 100.0) << c.when;
        EXPECT_EQ(gZipFile, nullptr) << c.when;
        EXPECT_FALSE(NArchiveLock::IsBusy()) << c.when;
        EXPECT_EQ(mRunner->CountCalls({"/usr/bin/sync"}), syncs + 1) << "pruned and synced all the same: " << c.when;
    }
}

// The files are read as the archive is written, long after they were listed: a file
// that goes meanwhile, or whose place a link or a FIFO takes, is left out, and the
// archive holds the rest as they are. A link is never followed, a FIFO never waited on.
TEST_F(BackupTest, WhatTakesAFilesPlaceWhileTheArchiveIsWrittenIsLeftOut)
{
    // Lies outside the folders that are archived, so its text could get into the archive just by
    // following the link.
    WriteFile("elsewhere/secret.txt", "not the machine's to archive");
    const struct {
        const char* what;
        std::function<void(const std::string&)> replace;
    } cases[] = {
        {"the file goes", [](const std::string& path) { fs::remove(path); }},
        {"a link",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_symlink(fs::absolute("elsewhere/secret.txt"), path);
         }},
        {"a FIFO",
         [](const std::string& path) {
             // mkfifo fails where a file already exists, so the job has to go first. The ASSERT
             // leaves this lambda only, not the test.
             fs::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         }},
    };
    for (const auto& c : cases) {
        // Each case starts without jobs or archives of the case before, since OnlyArchive accepts
        // exactly one archive.
        fs::remove_all("savedJobs");
        fs::remove_all("backups");
        const std::vector<std::string> jobs = WriteLargeJobFolder(6, 64 * 1024);
        const std::string content = ReadFile(jobs[0]);
        // When the first job is written, the place of the last one to be written changes.
        std::string replaced;
        OnChange atFile([&] {
            const int zipped = mBackup.mNumFilesZipped.GetValue();
            const std::vector<std::string>& files = mBackup.GetFiles();
            // Acts once, at the first saved job. The counter is one ahead of the index, so with
            // zipped at 1 the file being written is files[0]; at 0 there is none and the index
            // would be -1. Other files, such as logs, may come first and are passed over.
            if (!replaced.empty() || zipped == 0 || files[zipped - 1].rfind("savedJobs/", 0) != 0) {
                return;
            }
            // The search from the back always finds something, because the file being written is
            // itself a saved job. With six jobs it finds the sixth, which is still to be read.
            replaced = *std::find_if(files.rbegin(), files.rend(), [](const std::string& path) {
                return path.rfind("savedJobs/", 0) == 0;
            });
            c.replace(replaced);
        });
        mBackup.mNumFilesZipped.AddObserver(&atFile);

        EXPECT_NO_THROW(mBackup.Execute(0, "./backups/", "", nullptr)) << c.what;

        mBackup.mNumFilesZipped.RemoveObserver(&atFile);
        // Proves that the observer did replace a file. The test must end here otherwise: erase
        // below would get the end iterator, which is undefined behaviour.
        ASSERT_EQ(replaced.rfind("savedJobs/", 0), 0u) << c.what;
        const std::string archive = OnlyArchive();
        std::vector<std::string> saved;
        for (const std::string& name : EntryNames(archive)) {
            if (name.rfind("savedJobs/", 0) == 0) {
                saved.push_back(name);
            }
        }
        // Needs no sorting, as WriteLargeJobFolder returns its paths in ascending order; only the
        // names read from the archive are sorted.
        std::vector<std::string> expected = jobs;
        expected.erase(std::find(expected.begin(), expected.end(), replaced));
        std::sort(saved.begin(), saved.end());
        EXPECT_EQ(saved, expected) << c.what;
        // Exactly one name, in each round: the list must not carry over files skipped by the
        // backup before.
        EXPECT_EQ(mBackup.GetSkippedFiles(), std::vector<std::string>{replaced}) << c.what;
        EXPECT_EQ(EntryText(archive, expected.front()), content) << c.what;
        // Removes the link or the FIFO itself, not what a link points to; where the file is
        // already gone this does nothing.
        fs::remove(replaced);
    }
}

// Pruning, with the archives' times set by hand around one "today".
class PruneTest : public testing::Test {
protected:
    void SetUp() override
    {
        NLog::mMinLogLevel = -1;
        fs::create_directories("backups");
    }

    // An archive made hoursAgo before the reference time.
    void Archive(const std::string& name, double hoursAgo)
    {
        const std::string path = "backups/" + name;
        WriteFile(path, "zip");
        // The age goes into the file's modification time, fractions included: 0.5 sets it 1800
        // seconds back.
        fs::last_write_time(path, mNow - std::chrono::duration_cast<fs::file_time_type::duration>(
                                             std::chrono::duration<double, std::ratio<3600>>(hoursAgo)));
    }
    std::vector<std::string> Left() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("backups")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ZandorTest::ScratchDir mScratch;
    // The real clock, since FindNewestArchive is given no time and its ages are checked against
    // these files. The pruning tests pass mToday instead, which is matched with the date in the
    // names, so the two need not agree.
    const fs::file_time_type mNow = fs::file_time_type::clock::now();
    const NSystemTime mToday = TimeOf(2024, 3, 7, 12, 0, 0);
};

TEST_F(PruneTest, AtMostNineteenArchivesTheOldestGoFirst)
{
    std::vector<std::string> expected;
    for (int day = 1; day <= 26; ++day) {
        const std::string name = "ZDR_0000_2024-2-" + std::to_string(day) + "_8-0-0.zip";
        // Day 1 is 26 days old and day 26 one day old. Of 26 archives 19 stay, so days 1 to 7 go
        // and 8 to 26 are expected.
        Archive(name, (27 - day) * 24.0);
        if (day > 7) {
            expected.push_back(name);
        }
    }
    NBackup::LimitNumOfBackups("backups", mToday);
    // Left() sorts by text, where "2024-2-10" comes before "2024-2-8", so the expected names need
    // the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Left(), expected);
}

TEST_F(PruneTest, ThreeOfTodayStayTheOldestOfTodayGoFirst)
{
    // Of 9:00 and 10:00 the name of 10:00 sorts first; time, not the name, decides.
    Archive("ZDR_0000_2024-3-7_9-0-0.zip", 3);
    Archive("ZDR_0000_2024-3-7_10-0-0.zip", 2);
    Archive("ZDR_0000_2024-3-7_11-0-0.zip", 1);
    Archive("ZDR_0000_2024-3-7_11-30-0.zip", 0.5);
    Archive("ZDR_0000_2024-3-7_12-0-0.zip", 0);
    Archive("ZDR_0000_2024-3-6_12-0-0.zip", 24);
    // Five archives carry today's date and three may stay, so 9:00 and 10:00 go. Yesterday's is
    // older than both but falls under the other limit, and stays.
    NBackup::LimitNumOfBackups("backups", mToday);
    EXPECT_EQ(Left(), (std::vector<std::string>{"ZDR_0000_2024-3-6_12-0-0.zip", "ZDR_0000_2024-3-7_11-0-0.zip",
                                                "ZDR_0000_2024-3-7_11-30-0.zip", "ZDR_0000_2024-3-7_12-0-0.zip"}));
}

TEST_F(PruneTest, OnlyTheSystemsArchivesAreJudged)
{
    Archive("notes.txt", 500);
    Archive("ZDR_manual copy.tar", 400);
    Archive("my.zip", 300);
    for (int day = 1; day <= 20; ++day) {
        Archive("ZDR_0000_2024-2-" + std::to_string(day) + "_8-0-0.zip", (21 - day) * 24.0);
    }
    NBackup::LimitNumOfBackups("backups", mToday);
    const std::vector<std::string> left = Left();
    // One of the 20 system archives goes, which leaves 19 and the three other files. Judged by age
    // alone, notes.txt at 500 hours would have gone before the oldest archive at 480.
    EXPECT_EQ(left.size(), 22u);
    for (const char* kept : {"notes.txt", "ZDR_manual copy.tar", "my.zip", "ZDR_0000_2024-2-2_8-0-0.zip"}) {
        EXPECT_NE(std::find(left.begin(), left.end(), kept), left.end()) << kept;
    }
    EXPECT_EQ(std::find(left.begin(), left.end(), "ZDR_0000_2024-2-1_8-0-0.zip"), left.end());
}

TEST_F(PruneTest, TheDateIsMatchedAsAWholeField)
{
    // "2024-3-1" is not a prefix match for the 17th.
    const NSystemTime first = TimeOf(2024, 3, 1, 12, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // Four archives are one more than a single day may keep. If "2024-3-1" matched the start
        // of "2024-3-17", they would count as today's and the oldest would be removed.
        Archive("ZDR_0000_2024-3-17_" + std::to_string(8 + i) + "-0-0.zip", 4 - i);
    }
    NBackup::LimitNumOfBackups("backups", first);
    EXPECT_EQ(Left().size(), 4u);
}

TEST_F(PruneTest, AnEmptyOrMissingFolderIsFine)
{
    fs::remove_all("backups");
    // The first call finds no folder, the second an empty one; neither may throw.
    NBackup::LimitNumOfBackups("backups", mToday);
    fs::create_directories("backups");
    NBackup::LimitNumOfBackups("backups", mToday);
    EXPECT_TRUE(Left().empty());
}

} // namespace

namespace {

TEST(UnfinishedArchiveNameTest, OnlyLibzipsTemporaryOfOurArchiveName)
{
    // The unfinished names are an archive name, a dot and six letters or digits. The others break
    // one part each: five or seven characters, a hyphen among them, an underscore for the dot, or
    // a start that is not an archive's.
    const struct {
        const char* name;
        bool unfinished;
    } cases[] = {
        {"ZDR_0000_2024-3-7_9-5-2.zip.r795u0", true},
        {"ZDR_0000_2024-3-7_9-5-2.zip.AbC123", true},
        {"ZDR_2024-3-7_9-5-2.zip.000000", true},
        {"ZDR_0000_2024-3-7_9-5-2.zip", false},
        {"ZDR_0000_2024-3-7_9-5-2.zip.r795u", false},
        {"ZDR_0000_2024-3-7_9-5-2.zip.r795u0x", false},
        {"ZDR_0000_2024-3-7_9-5-2.zip.r7-5u0", false},
        {"ZDR_0000_2024-3-7_9-5-2.zip_r795u0", false},
        {"my.zip.r795u0", false},
        {"setup.xml.r795u0", false},
        {".r795u0", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NBackup::IsUnfinishedArchiveName(c.name), c.unfinished) << c.name;
    }
}

TEST_F(PruneTest, TheStartsPruneRemovesUnfinishedArchivesAndNothingElse)
{
    Archive("ZDR_0000_2024-3-7_9-0-0.zip.r795u0", 2);
    Archive("ZDR_0000_2024-3-6_9-0-0.zip.Q1w2E3", 26);
    Archive("ZDR_0000_2024-3-7_9-0-0.zip", 2);
    Archive("ZDR_0000_2024-3-7_9-0-0.zip.bak", 2);
    Archive("notes.txt.r795u0", 2);
    Archive("my.zip.r795u0", 2);
    WriteFile("elsewhere/kept", "not ours");
    // The name alone would pass as unfinished, with "abcdef" as its six characters. It must stay
    // because it is a link, and the file it points to must stay as well.
    fs::create_symlink(fs::absolute("elsewhere/kept"), "backups/ZDR_0000_2024-3-5_9-0-0.zip.abcdef");

    // Without arguments the pruning works on "backups" and takes the current date itself.
    NBackup::LimitNumOfBackups();

    EXPECT_EQ(Left(), (std::vector<std::string>{"ZDR_0000_2024-3-5_9-0-0.zip.abcdef", "ZDR_0000_2024-3-7_9-0-0.zip",
                                                "ZDR_0000_2024-3-7_9-0-0.zip.bak", "my.zip.r795u0",
                                                "notes.txt.r795u0"}));
    EXPECT_EQ(ReadFile("elsewhere/kept"), "not ours");
}

TEST_F(PruneTest, ALinkAtAnArchivesNameIsNoArchive)
{
    // A fresh file anywhere on the machine, named by a link in "backups".
    WriteFile("elsewhere/fresh.log", "written a second ago");
    // Followed, the link would be the newest archive by far, as its target was written just now.
    // The real archive is six days old, and it is the one that must be found.
    fs::create_symlink(fs::absolute("elsewhere/fresh.log"), "backups/ZDR_0000_2024-3-7_12-0-0.zip");
    Archive("ZDR_0000_2024-3-1_8-0-0.zip", 6 * 24.0);

    const std::optional<NBackup::ArchiveAge> newest = NBackup::FindNewestArchive("backups");
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->path, "backups/ZDR_0000_2024-3-1_8-0-0.zip");
    // Six days are 518400 seconds; the minute of tolerance covers the time the test itself takes.
    EXPECT_NEAR(static_cast<double>(newest->seconds), 6 * 24 * 3600.0, 60.0);

    fs::remove("backups/ZDR_0000_2024-3-1_8-0-0.zip");
    EXPECT_FALSE(NBackup::FindNewestArchive("backups").has_value()) << "the link alone is no backup";

    // Nor does it count among the archives that pruning judges, nor is it followed.
    for (int day = 1; day <= 19; ++day) {
        Archive("ZDR_0000_2024-2-" + std::to_string(day) + "_8-0-0.zip", (30 - day) * 24.0);
    }
    NBackup::LimitNumOfBackups("backups", mToday);
    // 19 archives are just within the limit, and the link makes 20 names in the folder. Had the
    // link been counted, one of them would be gone.
    EXPECT_EQ(Left().size(), 20u);
    EXPECT_EQ(ReadFile("elsewhere/fresh.log"), "written a second ago");
}

TEST_F(PruneTest, TheNewestArchiveIsAnyZipByItsTime)
{
    EXPECT_FALSE(NBackup::FindNewestArchive("backups").has_value()) << "an empty folder";
    Archive("notes.txt", 0);
    EXPECT_FALSE(NBackup::FindNewestArchive("backups").has_value()) << "files, but no archive";
    Archive("ZDR_0000_2024-3-1_8-0-0.zip", 30);
    Archive("copied.zip", 3);
    // Unlike pruning, this search accepts a .zip of any name: copied.zip at 3 hours beats the
    // system's own archive at 30. The newer notes.txt does not count.
    EXPECT_EQ(NBackup::FindNewestArchive("backups")->path, "backups/copied.zip");
    // A missing folder gives an empty result, the same as a folder without archives, and no
    // exception.
    EXPECT_FALSE(NBackup::FindNewestArchive("no/such/folder").has_value());
}

} // namespace
