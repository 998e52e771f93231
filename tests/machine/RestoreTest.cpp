/*
 * Restores backup archives into a scratch folder and compares the files, the counters and the
 * state of the setup system with what was there before. Most tests write files, build an archive,
 * often take a snapshot, run RestoreBackup and compare. A restore is expected to be all or
 * nothing: when it throws, the files are as before and settings can still be saved, whereas a
 * successful one leaves the setup system shut down. Entries that are refused or passed over are
 * not failures; they are skipped and the rest is restored.
 */
#include "machine/NBackup.h"
#include "machine/NRestore.h"
#include "params/NSetupAddress.h"
#include "params/NSetupSystem.h"
#include "params/NStringParam.h"
#include "utils/NLog.h"
#include "utils/NZip.h"

#include "tests/machine/ArchiveTestHelpers.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace ArchiveTest;

namespace {

// The scratch folder is the first member, so it is set up before NRestore is built and removed
// after it is gone. The tests use paths relative to the working folder throughout.
class RestoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        NLog::mMinLogLevel = -1;
        // Runs for each test after the members are built, so the commands a test causes go to its
        // own runner rather than to one left by an earlier test.
        NCommandRunner::Install(mRunner);
    }

    ZandorTest::ScratchDir mScratch;
    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();
    NRestore mRestore;
};

// Needs no fixture, because GetRule decides by the name alone and touches no file. LEFT_OUT and
// PASSED_OVER both mean that nothing is written; they differ in the count, where only PASSED_OVER
// entries are included.
TEST(RestoreRuleTest, WhatHappensToAnEntryByItsName)
{
    const struct {
        const char* name;
        // The rows show which rule wins. "temp/a.counters.dat" is left out although a ".dat" in
        // "temp" is written, and a ".csv" is passed over even in "setup". Folder names must match
        // whole and in the same case: "setupx" and "Setup" are passed over, while "frames" and
        // "Frames" are both accepted.
        NRestore::ENTRY_RULE rule;
    } cases[] = {
        {"setup/machine.counters.xml", NRestore::LEFT_OUT},
        {"setup/generic.counters.xml", NRestore::LEFT_OUT},
        {"temp/a.counters.dat", NRestore::LEFT_OUT},
        {"setup/toolstore/90825 1.xml", NRestore::LEFT_OUT},
        {"setup/Setup.dat", NRestore::WRITTEN},
        {"temp/x.dat", NRestore::WRITTEN},
        {"logs/throughput.csv", NRestore::PASSED_OVER},
        {"setup/table.csv", NRestore::PASSED_OVER},
        {"setup/machine.xml", NRestore::WRITTEN},
        {"setup/process/Edger.xml", NRestore::WRITTEN},
        {"logs/cycle.log", NRestore::WRITTEN},
        {"jobs/7.job", NRestore::WRITTEN},
        {"frames/old.frame", NRestore::WRITTEN},
        {"savedJobs/12.job", NRestore::WRITTEN},
        {"Frames/ACME/m.frame", NRestore::WRITTEN},
        {"setup", NRestore::WRITTEN},
        {"temp/LastSentJob.job", NRestore::PASSED_OVER},
        {"setupx/a.xml", NRestore::PASSED_OVER},
        {"Setup/machine.xml", NRestore::PASSED_OVER},
        {"other.xml", NRestore::PASSED_OVER},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(NRestore::GetRule(entry.name), entry.rule) << entry.name;
    }
}

TEST_F(RestoreTest, AnArchiveMadeByTheBackupComesBackByteForByte)
{
    // One file for each kind of entry that is written, including a folder in mixed case and a
    // nested one below "temp". The second list holds those that the backup contains but the
    // restore must leave alone.
    const std::vector<std::string> restored = {"setup/machine.xml",  "setup/process/Edger.xml", "setup/Setup.dat",
                                               "setup/Constants.dat", "logs/fixture.log",       "jobs/7.job",
                                               "savedJobs/12.job",   "savedJobs/3_p.job",       "frames/old.frame",
                                               "Frames/ACME/m.frame", "temp/sub/record.dat"};
    const std::vector<std::string> kept = {"setup/machine.counters.xml", "setup/generic.counters.xml",
                                           "setup/toolstore/90825 1.xml", "logs/fixture.csv", "temp/LastSentJob.job"};
    for (const std::string& path : restored) {
        // Each content starts with the file's own path, so contents that ended up in the wrong
        // file would be noticed. The binary part shows that no text conversion takes place.
        WriteFile(path, path + BinaryContent());
    }
    for (const std::string& path : kept) {
        WriteFile(path, "in the backup " + path);
    }
    WriteFile("jobs/empty.job", "");
    NStringParam serial;
    serial.Init("0000", "SerialNumber");
    NBackup backup(&serial);
    backup.mPauseAfterClose = std::chrono::milliseconds(0);
    backup.Execute(0, "./backups/", "", nullptr);
    const std::string archive = backup.GetArchiveName();
    const size_t entries = EntryNames(archive).size();
    // 11 restored, 5 kept and the empty job make 17. The log system's own files are taken out of
    // this comparison, but they stay in the entry count used for the totals below.
    ASSERT_EQ(WithoutLogSystemFiles(EntryNames(archive)).size(), restored.size() + kept.size() + 1);

    // The machine moves on: files change, go, or never existed on a new machine.
    for (const std::string& path : restored) {
        WriteFile(path, "changed since");
    }
    WriteFile("jobs/empty.job", "changed since");
    // With these folders gone, the restore has to create them again and not just overwrite files.
    fs::remove_all("Frames");
    fs::remove_all("savedJobs");
    fs::remove_all("temp/sub");
    for (const std::string& path : kept) {
        WriteFile(path, "changed since " + path);
    }

    mRestore.RestoreBackup(0, archive, "./backups/", false, false);

    for (const std::string& path : restored) {
        EXPECT_EQ(ReadFile(path), path + BinaryContent()) << path;
    }
    for (const std::string& path : kept) {
        EXPECT_EQ(ReadFile(path), "changed since " + path) << path;
    }
    EXPECT_TRUE(fs::exists("jobs/empty.job"));
    EXPECT_EQ(ReadFile("jobs/empty.job"), "");
    // The total takes in each entry of the archive, whether it is written or not.
    EXPECT_EQ(mRestore.mTotalRestoreFiles.GetValue(), static_cast<int>(entries));
    // The counter files and the tool store are not counted; ".csv" and "temp" are.
    EXPECT_EQ(mRestore.mNumFilesRestored.GetValue(), static_cast<int>(entries) - 3);
    // Stays shut down after a successful restore, which the tests of failing restores check the
    // other way round.
    EXPECT_TRUE(NSetupSystem::IsShutDown());
    // Working files with these names in their paths must be gone once the restore is done.
    for (const auto& [path, content] : Snapshot()) {
        EXPECT_EQ(path.find(".restore"), std::string::npos) << path;
        EXPECT_EQ(path.find(".tmp"), std::string::npos) << path;
    }
}

TEST_F(RestoreTest, TenEntriesThreeOfThemCounters)
{
    MakeArchive("b.zip", {{"setup/machine.counters.xml", "1"},
                          {"setup/generic.counters.xml", "2"},
                          {"setup/materials.counters.xml", "3"},
                          {"setup/machine.xml", "4"},
                          {"setup/language.xml", "5"},
                          {"logs/a.log", "6"},
                          {"logs/a.csv", "7"},
                          {"temp/t", "8"},
                          {"jobs/1.job", "9"},
                          {"frames/f.frame", "10"}});
    mRestore.RestoreBackup(0, "b.zip", "./backups/", false, false);
    // The total is 10; the three counter files are not counted as handled, which leaves 7. The
    // ".csv" and the "temp" entry are among those 7 although neither is written.
    EXPECT_EQ(mRestore.mTotalRestoreFiles.GetValue(), 10);
    EXPECT_EQ(mRestore.mNumFilesRestored.GetValue(), 7);
    // The name shown at the end is that of the last entry in the archive.
    EXPECT_EQ(mRestore.mFileProcessed.GetValue(), "frames/f.frame");
    EXPECT_EQ(ReadFile("setup/language.xml"), "5");
    EXPECT_FALSE(fs::exists("setup/machine.counters.xml"));
    EXPECT_FALSE(fs::exists("logs/a.csv"));
    EXPECT_FALSE(fs::exists("temp/t"));
}

TEST_F(RestoreTest, NamesLeadingOutOfTheWorkingFolderAreRefused)
{
    fs::create_directories("work");
    fs::create_directories("outside");
    // The working folder becomes a subfolder of the scratch folder, so that "outside" lies beyond
    // it but is still removed with the scratch folder.
    fs::current_path("work");
    fs::create_directories("setup");
    // A link's target is relative to the folder that holds the link: from "work/setup", two steps
    // up lead to the scratch folder and from there to "outside".
    fs::create_directory_symlink("../../outside", "setup/link");
    // Here the link is the file itself, so writing to "setup/victim.xml" would follow it and
    // change the log outside.
    fs::create_symlink("../../outside/victim.log", "setup/victim.xml");
    WriteFile("../outside/victim.log", "untouched");
    // Five of the six names must be refused: by "..", by an absolute path, through a linked
    // folder, through a linked file, and by a ".." that would end inside the working folder after
    // all. The last entry shows that the restore goes on after them.
    MakeArchive("b.zip", {{"setup/../../outside/evil.xml", "evil"},
                          {"/tmp/zandor-restore-test-absolute.dat", "evil"},
                          {"setup/link/evil.xml", "evil"},
                          {"setup/victim.xml", "evil"},
                          {"logs/../setup/sneaky.xml", "evil"},
                          {"setup/fine.xml", "fine"}});

    mRestore.RestoreBackup(0, "b.zip", "./backups/", false, false);

    EXPECT_EQ(ReadFile("setup/fine.xml"), "fine");
    EXPECT_FALSE(fs::exists("../outside/evil.xml"));
    EXPECT_FALSE(fs::exists("/tmp/zandor-restore-test-absolute.dat"));
    EXPECT_FALSE(fs::exists("setup/sneaky.xml"));
    EXPECT_EQ(ReadFile("../outside/victim.log"), "untouched");
    EXPECT_TRUE(fs::is_empty("../outside/") || !fs::exists("../outside/evil.xml"));
    // Refused entries are listed in the order of the archive, so index 2 is the one through the
    // linked folder.
    ASSERT_EQ(mRestore.GetRefusedEntries().size(), 5u);
    EXPECT_NE(mRestore.GetRefusedEntries()[2].ToString().find(
                  "The entry \"setup/link/evil.xml\" of the backup is not restored: its path leads outside the "
                  "working folder."),
              std::string::npos);
    // Refused entries are counted like any entry not written.
    EXPECT_EQ(mRestore.mNumFilesRestored.GetValue(), 6);
}

TEST_F(RestoreTest, AMissingArchiveChangesNothing)
{
    WriteFile("setup/machine.xml", "old");
    // What the page and every caller catch: a plain runtime_error with libzip's reason.
    std::string error = "(nothing thrown)";
    try {
        mRestore.RestoreBackup(0, "backups/none.zip", "./backups/", false, false);
    } catch (const std::runtime_error& thrown) {
        error = thrown.what();
    }
    EXPECT_EQ(error, "Failed to open output filebackups/none.zip: " + QTV::NZip::ErrorText(ZIP_ER_NOENT));
    // Opening for a restore must not create the archive it did not find.
    EXPECT_FALSE(fs::exists("backups/none.zip"));
    // Settings keep being saved.
    EXPECT_FALSE(NSetupSystem::IsShutDown());
    EXPECT_EQ(ReadFile("setup/machine.xml"), "old");
}

TEST_F(RestoreTest, ATruncatedOrDamagedArchiveLeavesEveryFileAsItWas)
{
    std::string big;
    for (int i = 0; i < 4000; ++i) {
        // Gives "0;7919;5831;" and so on. The 4000 numbers are all different because 10007 is
        // prime, so the text does not shrink to a few bytes and the cuts and flips below have
        // enough data to hit.
        big += std::to_string(i * 7919 % 10007) + ";";
    }
    MakeArchive("good.zip", {{"setup/machine.xml", "new machine " + big},
                             {"setup/Setup.dat", BinaryContent() + big},
                             {"logs/a.log", big},
                             {"savedJobs/1.job", "JOB=1\n"}});
    const std::string good = ReadFile("good.zip");
    WriteFile("setup/machine.xml", "old machine");
    WriteFile("setup/Setup.dat", "old record");
    WriteFile("logs/a.log", "old log");
    fs::create_directories("backups");
    // Taken after the good archive is written and the folder is made, so both belong to the state
    // that has to come back.
    const auto before = Snapshot();

    std::vector<std::string> damaged;
    // The cuts go from an empty file to one that lacks a single byte. The end record of a zip
    // without a comment is 22 bytes long, so cutting 22 removes just that record and cutting 1
    // damages it.
    for (const size_t cut : {size_t(0), size_t(1), size_t(30), good.size() / 4, good.size() / 2,
                             good.size() - 100, good.size() - 22, good.size() - 1}) {
        damaged.push_back(good.substr(0, cut));
    }
    // Bytes flipped inside the compressed data of the first and the last entry.
    for (const size_t at : {size_t(60), size_t(200), good.size() / 2}) {
        std::string flipped = good;
        // An exclusive or with a value other than zero changes the byte whatever it was, so no
        // variant equals the good archive.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
        damaged.push_back(flipped);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        const std::string path = "backups/damaged" + std::to_string(i) + ".zip";
        WriteFile(path, damaged[i]);
        const std::string error = ErrorText([this, &path] { mRestore.RestoreBackup(0, path, "", false, false); });
        EXPECT_NE(error, "(nothing thrown)") << "variant " << i;
        // Removed before the comparison, because the damaged archive itself is not part of the
        // earlier snapshot.
        fs::remove(path);
        EXPECT_EQ(Snapshot(), before) << "variant " << i << ": " << error;
        EXPECT_FALSE(NSetupSystem::IsShutDown()) << "variant " << i;
        // The global archive handle must be null again, also when the error came in the middle of
        // reading.
        EXPECT_EQ(gZipFile, nullptr) << "variant " << i;
    }
}

TEST_F(RestoreTest, AFileThatCannotBeWrittenLeavesTheOthersAsTheyWere)
{
    WriteFile("setup/machine.xml", "old");
    // "logs/sub" is a file, so nothing can be written below it.
    WriteFile("logs/sub", "a file");
    // The entry that cannot be written comes last, so the restore has already dealt with three
    // others and has to undo that work, including the new folder "jobs/new".
    MakeArchive("b.zip", {{"setup/machine.xml", "new"}, {"setup/language.xml", "new"}, {"jobs/new/1.job", "J"},
                          {"logs/sub/a.log", "x"}});
    const auto before = Snapshot();
    const std::string error = ErrorText([this] { mRestore.RestoreBackup(0, "b.zip", "", false, false); });
    EXPECT_NE(error.find("The file logs/sub/a.log could not be restored"), std::string::npos) << error;
    EXPECT_NE(error.find("Nothing was restored; every file is as it was."), std::string::npos) << error;
    EXPECT_EQ(Snapshot(), before);
    // Nor the folders made for the entries before it.
    EXPECT_FALSE(fs::exists("jobs"));
    // Settings are still saved.
    EXPECT_FALSE(NSetupSystem::IsShutDown());
    // Two separate states: the setup system is neither shut down for good nor left with saving on
    // hold.
    EXPECT_FALSE(NSetupSystem::IsSavingHeld());
}

// The last entry is written, but cannot be put in place: "setup/blocked.xml" is a
// folder on the machine.
TEST_F(RestoreTest, AFileThatCannotBePutInPlaceBringsBackEveryFileItReplaced)
{
    WriteFile("setup/machine.xml", "old machine");
    WriteFile("savedJobs/1.job", "old job");
    WriteFile("setup/blocked.xml/inside", "a folder's file");
    // Two entries replace existing files and one is new. Undoing therefore means putting the old
    // contents back in the first two and deleting the third, which the comparison of snapshots
    // covers.
    MakeArchive("c.zip", {{"setup/machine.xml", "new machine"},
                          {"savedJobs/1.job", "new job"},
                          {"setup/language.xml", "new file"},
                          {"setup/blocked.xml", "cannot go there"}});
    const auto before = Snapshot();
    NStringParam setting;
    setting.Init("before", "Setting");
    NSetupAddress address("restoretest.xml:/group/");
    // The setup system gets pointers to these two local objects, so the group has to be removed
    // before the test ends.
    NSetupSystem::Add(&address, &setting);

    const std::string error = ErrorText([this] { mRestore.RestoreBackup(0, "c.zip", "", false, false); });

    EXPECT_NE(error.find("The file " + (fs::current_path() / "setup/blocked.xml").string() + " could not be restored"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("Nothing was restored"), std::string::npos) << error;
    auto after = Snapshot();
    // The setting was registered after the first snapshot, so its file may have appeared since and
    // says nothing about the restore.
    after.erase("restoretest.xml");
    EXPECT_EQ(after, before);
    // The setup system runs as before: a changed setting is saved.
    EXPECT_FALSE(NSetupSystem::IsShutDown());
    EXPECT_FALSE(NSetupSystem::IsSavingHeld());
    // Changing and saving the setting proves by the file's content that saving works again, rather
    // than relying on the two flags alone.
    setting.SetValue("after the failed restore");
    NSetupSystem::Save(true);
    EXPECT_NE(ReadFile("restoretest.xml").find("after the failed restore"), std::string::npos);
    NSetupSystem::RemoveGroup(NSetupSystem::GetFile("restoretest.xml"), &address);
}

TEST_F(RestoreTest, AnArchiveTooLargeIsRefusedBeforeAnythingIsWritten)
{
    const std::string entry(300000, 'x');
    // Three entries of 300000 bytes unpack to 900000, the number that each bound below is set
    // against.
    MakeArchive("big.zip", {{"setup/machine.xml", entry}, {"logs/a.log", entry}, {"temp/passed.txt", entry}});
    WriteFile("setup/machine.xml", "old");
    const auto before = Snapshot();
    const struct {
        const char* what;
        unsigned long long maxBytes;
        unsigned long long freeBytes;
        const char* text;
    } cases[] = {
        // Every entry is read, so the one passed over counts too.
        {"over the fixed bound", 899999, 1ull << 40,
         "The backup big.zip unpacks to 900000 bytes, more than the 899999 bytes a restore takes. Nothing was "
         "restored."},
        {"over the free space less the margin", 1ull << 30, 900000 + 1000 - 1,
         "The backup big.zip unpacks to 900000 bytes; the working folder has room for 899999 bytes. Nothing was "
         "restored."},
        {"less free space than the margin", 1ull << 30, 10, "the working folder has room for 0 bytes"},
    };
    for (const auto& test : cases) {
        NRestore::Limits limits;
        limits.mMaxUnpackedBytes = test.maxBytes;
        limits.mFreeSpaceMargin = 1000;
        // The free space comes from a replaceable function, so the test does not depend on the
        // disk it runs on. The reference to the case is valid because the restore ends within the
        // same pass of the loop.
        limits.mFreeSpace = [&test](const std::string&) { return test.freeBytes; };
        NRestore restore(limits);
        const std::string error = ErrorText([&restore] { restore.RestoreBackup(0, "big.zip", "", false, false); });
        EXPECT_NE(error.find(test.text), std::string::npos) << test.what << ": " << error;
        EXPECT_EQ(Snapshot(), before) << test.what;
        EXPECT_EQ(restore.mNumFilesRestored.GetValue(), 0) << test.what;
        EXPECT_FALSE(NSetupSystem::IsShutDown()) << test.what;
        EXPECT_EQ(gZipFile, nullptr) << test.what;
    }
    // Just within both bounds it is restored.
    NRestore::Limits limits;
    // Both bounds are inclusive: 900000 is allowed, and 901000 less 1000 leaves room for exactly
    // 900000.
    limits.mMaxUnpackedBytes = 900000;
    limits.mFreeSpaceMargin = 1000;
    limits.mFreeSpace = [](const std::string&) { return 901000ull; };
    NRestore restore(limits);
    restore.RestoreBackup(0, "big.zip", "", false, false);
    EXPECT_EQ(ReadFile("setup/machine.xml"), entry);
}

TEST_F(RestoreTest, TheAccessCodesComeBackOnlyWhenTheCallerAllowsIt)
{
    WriteFile("setup/password.xml", "codes in force");
    MakeArchive("codes.zip", {{"setup/password.xml", "codes of the backup"}, {"setup/machine.xml", "restored"}});

    // By default the password file is kept, and AccessCodesKept() lets the caller report it. The
    // other entry of the same archive is still restored.
    mRestore.RestoreBackup(0, "codes.zip", "", false, false);
    EXPECT_EQ(ReadFile("setup/password.xml"), "codes in force");
    EXPECT_EQ(ReadFile("setup/machine.xml"), "restored");
    EXPECT_TRUE(mRestore.AccessCodesKept());
    // Counted as handled, like any entry not written.
    EXPECT_EQ(mRestore.mNumFilesRestored.GetValue(), 2);

    NRestore admin;
    // Has to be set before RestoreBackup, which decides during the run whether the codes are
    // written.
    admin.SetAccessCodesRestored(true);
    admin.RestoreBackup(0, "codes.zip", "", false, false);
    EXPECT_EQ(ReadFile("setup/password.xml"), "codes of the backup");
    EXPECT_FALSE(admin.AccessCodesKept());
}

TEST_F(RestoreTest, TheSettingsFolderAndTheAccessCodesAreOnlyTheProgramsUsers)
{
    MakeArchive("codes.zip", {{"setup/password.xml", "codes"}, {"setup/machine.xml", "m"}, {"logs/a.log", "l"}});
    NRestore admin;
    admin.SetAccessCodesRestored(true);
    admin.RestoreBackup(0, "codes.zip", "", false, false);
    // The mask keeps the nine permission bits for owner, group and others and drops special bits,
    // so that the exact comparisons below hold.
    const auto mode = [](const char* path) { return fs::status(path).permissions() & fs::perms::all; };
    // Owner only: 0700 for the folder and 0600 for the password file, whatever the process's
    // default mask is.
    EXPECT_EQ(mode("setup"), fs::perms::owner_all);
    EXPECT_EQ(mode("setup/password.xml"), fs::perms::owner_read | fs::perms::owner_write);
    // For a file outside the settings folder only the owner's read bit is checked, since its other
    // bits may depend on the process's default mask.
    EXPECT_EQ(mode("logs/a.log") & fs::perms::owner_read, fs::perms::owner_read);
}

TEST_F(RestoreTest, AnEmptyArchiveIsOnlyOpened)
{
    MakeArchive("empty.zip", {});
    // libzip writes no file for an archive without entries.
    WriteFile("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    mRestore.RestoreBackup(0, "empty.zip", "", false, false);
    // Nothing is thrown: an archive without entries is valid, in contrast to the file of zero
    // bytes among the damaged ones.
    EXPECT_EQ(mRestore.mTotalRestoreFiles.GetValue(), 0);
    EXPECT_EQ(mRestore.mNumFilesRestored.GetValue(), 0);
}

} // namespace
