/*
 * Runs the backup page in a scratch folder, with the programs it calls answered from a script. A
 * command string, made of a prefix and an action, starts an operation that goes on after the
 * setter returns, while a watcher keeps reading the disk listing and the archive folders to fill
 * two lists. The tests therefore wait for the page to be idle or poll for a state before they
 * check files, texts and calls. Restore tests add a headless cycle whose operator answers the
 * reboot question. The runner and the folders have to be in place before the page is built.
 */
#include "pages/PageBackupRestore.h"
#include "tests/support/WaitUntil.h"

#include "cycle/NCycleMessage.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/NBackup.h"
#include "machine/NUserManagement.h"
#include "params/NSetupSystem.h"
#include "utils/NCommandRunner.h"
#include "utils/NDiskUtils.h"
#include "utils/NScriptedCommandRunner.h"

#include "tests/cycle/CycleTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Polls every 10 ms and gives false once the time is up, so a state that never comes fails the
// test instead of hanging it.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    return ZandorTest::WaitUntil(condition, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(10));
}

// The age matters because the lists are ordered by modification time: a file written with 20 is
// older than one written with 10.
void Write(const std::string& path, const std::string& content, int secondsAgo = 0)
{
    // A bare name such as "elsewhere.txt" has an empty parent path, and there is no folder to
    // make.
    if (!fs::path(path).parent_path().empty()) {
        fs::create_directories(fs::path(path).parent_path());
    }
    // The unnamed stream closes at the end of this statement. Were it still open, its late write
    // could replace the time set next.
    std::ofstream(path, std::ios::binary) << content;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// A missing file reads as an empty string, so a comparison with expected content fails without an
// exception.
std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A sandbox working folder, a folder below it standing in for the stick through the
// disk listing, and the page with a quick watcher.
class PageBackupRestoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories("setup");
        fs::create_directories("logs");
        fs::create_directories("backups");
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
        mRunner->SetOutput({"/usr/bin/sync"}, "");
        mRunner->SetOutput(mReboot, "");
        // The listing has an answer before the runner is installed. A page starts without a stick
        // unless the test plugs one in before building it.
        Unplug();
        NCommandRunner::Install(mRunner);
        // The listing names /media/stick. With this root in front it becomes the folder that
        // Stick() returns.
        NDiskUtils::SetMountRoot(mScratch.Path());
        NUserManagement::Settings settings;
        settings.mOpsLimit = 1;
        settings.mMemLimit = 8192;
        NUserManagement::Configure(settings);
    }
    // The page goes first, while the cycle, its interface and the scripted runner that it uses are
    // still there.
    void TearDown() override { mPage.reset(); }

    // A backup of the setup folder as it is, in the local backup folder.
    static void MakeLocalBackup()
    {
        // Made without the page and before it is built, so the archive is already there when the
        // page first fills its list.
        NBackup backup(nullptr);
        backup.mPauseAfterClose = std::chrono::milliseconds(0);
        backup.Execute(0, "./backups/", "", nullptr);
    }

    void Build() { mPage = std::make_unique<PageBackupRestore>(nullptr, nullptr, std::chrono::milliseconds(20)); }
    // The page on the headless cycle, whose scripted operator answers OK unless it is
    // told otherwise: a question the page asks is seen, and a reboot it starts runs.
    void BuildOnCycle()
    {
        // Each object takes a plain pointer into the one before it. The members are declared in
        // the same order, so they are also destroyed in the safe direction, page first.
        mRig = std::make_unique<CycleTest::CycleRig>();
        mRig->Build(std::make_unique<CycleTest::ScriptedState>(mRig->mStatus, &mRig->mMachine));
        mHmi = std::make_unique<HmiCycleInterface>(mRig->mCycle.get());
        mPage = std::make_unique<PageBackupRestore>(nullptr, mHmi.get(), std::chrono::milliseconds(20));
    }
    void Plug()
    {
        // The folder exists before the listing names it, so the watcher cannot find a stick whose
        // mount point is missing.
        fs::create_directories(Stick());
        mRunner->SetOutput({"lsblk"}, "`-sda1 8:1 1 15G 0 part /media/stick\n");
    }
    // Only the listing changes. The stick's folder and files stay on disk, and tests can write to
    // it while it counts as unplugged.
    void Unplug() { mRunner->SetOutput({"lsblk"}, "sda 8:0 1 15G 0 disk \n"); }
    std::string Stick() const { return mScratch.Path() + "/media/stick"; }
    // The user and the password are set before VERIFY, which acts on both. The assertion leaves
    // only this helper when it fails, so the calling test goes on below the service level.
    void LogInAsTech()
    {
        NUserManagement* users = NUserManagement::GetInstance();
        users->mUserSelection.GoToID(NUserManagement::TECH);
        users->mPassword.SetValue("418273");
        users->mCommand.SetValue(NUserManagement::VERIFY);
        ASSERT_EQ(users->GetCurrentLevel(), NUserManagement::TECH);
    }
    // Returns when the operation has ended, so results can be checked straight away. Tests that
    // need an operation still running set the command themselves.
    void Press(const std::string& value)
    {
        mPage->Command.SetValue(value);
        mPage->WaitForIdle();
    }
    // The list is recognised by its address: RemoteBackups asks for the stick's archives, any
    // other list for the local ones.
    std::vector<std::string> Shown(NUIListParam& list) { return mPage->ShownArchives(&list == &mPage->RemoteBackups); }
    std::vector<std::string> ShownNow(NUIListParam& list)
    {
        mPage->WaitForIdle();
        return Shown(list);
    }

    ZandorTest::ScratchDir mScratch;
    // The command line the page restarts the instrument with: the program's own user
    // reboots only through the package's sudo rule.
    const std::vector<std::string> mReboot = {"sudo", "/usr/bin/systemctl", "reboot"};
    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();
    std::unique_ptr<CycleTest::CycleRig> mRig;
    std::unique_ptr<HmiCycleInterface> mHmi;
    std::unique_ptr<PageBackupRestore> mPage;
};

TEST_F(PageBackupRestoreTest, PluggingTheStickFlipsTheFlagsAndFillsTheListPullingKeepsIt)
{
    Build();
    EXPECT_FALSE(mPage->HaveRemoveableDrive.GetValue());
    EXPECT_TRUE(mPage->DoesntHaveRemoveableDrive.GetValue());
    EXPECT_EQ(mPage->RemoteBackups.GetItemCount(), 40);
    // Ids differ between the lists. The stick's slot 0 has id 1, while local ids equal their slot,
    // as 39 for slot 39 shows. GoToID needs the matching offset.
    EXPECT_EQ(mPage->RemoteBackups.GetListItem(0)->mId, 1);
    EXPECT_EQ(mPage->LocalBackups.GetListItem(39)->mId, 39);

    Write(Stick() + "/ZDR_1_2024-1-1_1-1-1.zip", "a", 20);
    Write(Stick() + "/ZDR_1_2024-1-2_1-1-1.zip", "b", 10);
    // This has the right ending but not the prefix, so the list must settle at two entries and not
    // three.
    Write(Stick() + "/notes.zip", "c");
    Plug();
    ASSERT_TRUE(WaitUntil([&] { return mPage->LastRemoteBackupName.GetValue() == "ZDR_1_2024-1-2_1-1-1.zip"; }));
    EXPECT_TRUE(mPage->HaveRemoveableDrive.GetValue());
    EXPECT_FALSE(mPage->DoesntHaveRemoveableDrive.GetValue());
    ASSERT_TRUE(WaitUntil([&] { return Shown(mPage->RemoteBackups).size() == 2; }));
    EXPECT_EQ(mPage->RemoteBackups.GetListItem(0)->GetLabel(), "ZDR_1_2024-1-2_1-1-1.zip");

    Unplug();
    // The watcher sets the two flags one after the other.
    ASSERT_TRUE(WaitUntil([&] {
        return !mPage->HaveRemoveableDrive.GetValue() && mPage->DoesntHaveRemoveableDrive.GetValue();
    }));
    // The flags have gone back, yet the two names stay listed.
    EXPECT_EQ(Shown(mPage->RemoteBackups).size(), 2u);
}

TEST_F(PageBackupRestoreTest, TheFortyNewestOfFortyFiveArchivesShowNewestFirst)
{
    for (int k = 0; k < 45; ++k) {
        // File k is 100 - k seconds old: number 0 is 100 seconds old, number 44 only 56. The forty
        // newest are 44 down to 5, and 0 to 4 drop out.
        Write("backups/ZDR_0_2024-1-1_0-0-" + std::to_string(k) + ".zip", "x", 100 - k);
    }
    // Both extra files are newer than every archive, so either would head the list if the filter
    // let it through. The first lacks the prefix, the second the ending.
    Write("backups/other.zip", "x");
    Write("backups/ZDR_notes.txt", "x");
    Build();
    const std::vector<std::string> shown = ShownNow(mPage->LocalBackups);
    ASSERT_EQ(shown.size(), 40u);
    EXPECT_EQ(shown.front(), "ZDR_0_2024-1-1_0-0-44.zip");
    EXPECT_EQ(shown.back(), "ZDR_0_2024-1-1_0-0-5.zip");
    EXPECT_EQ(mPage->LastBackupName.GetValue(), "ZDR_0_2024-1-1_0-0-44.zip");
}

TEST_F(PageBackupRestoreTest, FilterKeepsPathsWithThePrefixAnywhereAndTheSuffixAtTheEnd)
{
    // The third path is kept for the "ZDR" in its folder name. The last has both parts, but ".zip"
    // is not at its end, and the second has no "ZDR" at all.
    std::vector<std::string> paths = {"./backups/ZDR_1.zip", "./backups/a.zip", "/media/ZDR/x.zip", "ZDR.zip.txt"};
    PageBackupRestore::FilterListForValidFiles(paths, "ZDR", ".zip");
    EXPECT_EQ(paths, (std::vector<std::string>{"./backups/ZDR_1.zip", "/media/ZDR/x.zip"}));
}

TEST_F(PageBackupRestoreTest, CreatingABackupMakesAnArchiveRefreshesTheListAndReaches100)
{
    Write("setup/machine.xml", "<root/>");
    Build();
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "CreateBackup");
    EXPECT_EQ(mPage->Command.GetValue(), "");
    const std::vector<std::string> shown = ShownNow(mPage->LocalBackups);
    ASSERT_EQ(shown.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the name begins with "ZDR_".
    EXPECT_EQ(shown[0].rfind("ZDR_", 0), 0u);
    EXPECT_TRUE(fs::exists("backups/" + shown[0]));
    EXPECT_DOUBLE_EQ(mPage->ProgressBarValue.GetValue(), 100.0);
    EXPECT_TRUE(mPage->ProgressBarVisible.GetValue());
    EXPECT_FALSE(mPage->backupRunning.load());
    EXPECT_EQ(mPage->ProgressBarText.GetValue(), "Backup complete");
}

TEST_F(PageBackupRestoreTest, AUsbBackupWithoutAStickIsRefusedAndLeavesNothingRunning)
{
    Build();
    // The fixture starts unplugged, so the prefix names a target that is not there. The refusal
    // must also clear the running flag, or later operations would be blocked.
    Press(std::string(PageBackupRestore::USB_PREFIX) + "CreateBackup");
    EXPECT_FALSE(mPage->backupRunning.load());
    EXPECT_EQ(mPage->ProgressBarText.GetValue(), "No USB stick was found.");
}

TEST_F(PageBackupRestoreTest, AFailedBackupIsReportedAndLeavesNothingRunning)
{
    Write("setup/machine.xml", "<root/>");
    Plug();
    // The stick's mount point is no folder: the archive cannot be made there.
    fs::remove_all(Stick());
    Write(Stick(), "not a folder");
    Build();
    Press(std::string(PageBackupRestore::USB_PREFIX) + "CreateBackup");
    // Only the start is compared, because the reason that follows comes from the failure itself.
    // The whole text is printed if the check fails.
    EXPECT_EQ(mPage->ProgressBarText.GetValue().rfind("Backup failed: ", 0), 0u) << mPage->ProgressBarText.GetValue();
    EXPECT_FALSE(mPage->backupRunning.load());
    EXPECT_FALSE(mPage->IsOperationRunning());
    EXPECT_LT(mPage->ProgressBarValue.GetValue(), 100.0);
}

TEST_F(PageBackupRestoreTest, DeleteAndDeleteAllRemoveArchivesOnly)
{
    Write("backups/ZDR_a.zip", "a", 30);
    Write("backups/ZDR_b.zip", "b", 20);
    Write("backups/readme.txt", "keep");
    Write(Stick() + "/ZDR_c.zip", "c");
    Write(Stick() + "/ZDR_list.txt", "keep");
    Write(Stick() + "/sub/ZDR_d.zip", "keep");
    Plug();
    Build();
    LogInAsTech();
    // Slot 0 is the newest archive: ZDR_b at 20 seconds comes before ZDR_a at 30, so ZDR_b is the
    // one deleted.
    mPage->LocalBackups.GoToID(0);
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "DeleteBackup");
    EXPECT_FALSE(fs::exists("backups/ZDR_b.zip"));
    EXPECT_TRUE(fs::exists("backups/ZDR_a.zip"));

    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "DeleteAllBackups");
    EXPECT_FALSE(fs::exists("backups/ZDR_a.zip"));
    EXPECT_TRUE(fs::exists("backups/readme.txt"));

    // Two files on the stick come close to matching: ZDR_list.txt has the prefix but not the
    // ending, and ZDR_d.zip has both but lies in a sub-folder, which the deletion does not enter.
    Press(std::string(PageBackupRestore::USB_PREFIX) + "DeleteAllBackups");
    EXPECT_FALSE(fs::exists(Stick() + "/ZDR_c.zip"));
    EXPECT_TRUE(fs::exists(Stick() + "/ZDR_list.txt"));
    EXPECT_TRUE(fs::exists(Stick() + "/sub/ZDR_d.zip"));
}

TEST_F(PageBackupRestoreTest, PrivilegedCommandsAreRefusedBelowTheServiceLevel)
{
    Write("backups/ZDR_a.zip", "a");
    Plug();
    Build();
    // No one is logged in here. The command is emptied on a refusal as well, and the two checks
    // after the loop show that nothing was deleted or copied.
    for (const char* action : {"DeleteAllBackups", "TransferBackup", "RestoreBackup"}) {
        Press(std::string(PageBackupRestore::LOCAL_PREFIX) + action);
        EXPECT_EQ(mPage->ProgressBarText.GetValue(), "This needs the service user level.") << action;
        EXPECT_EQ(mPage->Command.GetValue(), "");
    }
    EXPECT_TRUE(fs::exists("backups/ZDR_a.zip"));
    EXPECT_FALSE(fs::exists(Stick() + "/ZDR_a.zip"));
}

TEST_F(PageBackupRestoreTest, TransferCopiesBothWaysAndAnUnreadableSourceLeavesTheDestination)
{
    Write("backups/ZDR_local.zip", "local archive");
    Write(Stick() + "/ZDR_stick.zip", "stick archive");
    Plug();
    Build();
    LogInAsTech();
    // The transfer takes the selected entry, so the stick's archive must be the remote list's
    // current item before the press.
    ASSERT_TRUE(WaitUntil([&] { return mPage->RemoteBackups.GetLabel() == "ZDR_stick.zip"; }));

    // The prefix names the source: USB copies from the stick to the machine, LOCAL the other way.
    Press(std::string(PageBackupRestore::USB_PREFIX) + "TransferBackup");
    EXPECT_EQ(Read("backups/ZDR_stick.zip"), "stick archive");
    EXPECT_EQ(mPage->ProgressBarText.GetValue(), "Backup transferred");

    // The local list now leads with the copy just made; pick the machine's own archive.
    ASSERT_TRUE(WaitUntil([&] { return Shown(mPage->LocalBackups).size() == 2; }));
    mPage->WaitForIdle();
    const std::vector<std::string> local = Shown(mPage->LocalBackups);
    // The position depends on the file times of the copy and the original, so it is looked up. For
    // the local list the slot is also the id.
    const int slot = local[0] == "ZDR_local.zip" ? 0 : 1;
    mPage->LocalBackups.GoToID(slot);
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "TransferBackup");
    EXPECT_EQ(Read(Stick() + "/ZDR_local.zip"), "local archive");

    // A source that cannot be read (here a link, which is never followed) leaves the
    // destination whole and no temporary file behind.
    Write("elsewhere.txt", "not an archive");
    Write("backups/ZDR_stick.zip", "older copy");
    fs::remove(Stick() + "/ZDR_stick.zip");
    fs::create_symlink(fs::absolute("elsewhere.txt"), Stick() + "/ZDR_stick.zip");
    ASSERT_TRUE(WaitUntil([&] { return Shown(mPage->RemoteBackups).size() == 2; }));
    mPage->WaitForIdle();
    const std::vector<std::string> remote = Shown(mPage->RemoteBackups);
    // Remote ids start at 1, so slot 0 is chosen with 1 and slot 1 with 2.
    mPage->RemoteBackups.GoToID(remote[0] == "ZDR_stick.zip" ? 1 : 2);
    // Stops the test if the wrong entry is selected, since the checks below would then say nothing
    // about the link.
    ASSERT_EQ(mPage->RemoteBackups.GetLabel(), "ZDR_stick.zip");
    Press(std::string(PageBackupRestore::USB_PREFIX) + "TransferBackup");
    EXPECT_EQ(Read("backups/ZDR_stick.zip"), "older copy");
    // The copy is first made under the final name plus ".tmp", and a failure must not leave that
    // file.
    EXPECT_FALSE(fs::exists("backups/ZDR_stick.zip.tmp"));
    EXPECT_EQ(mPage->ProgressBarText.GetValue().rfind("Transfer failed: ", 0), 0u);
}

TEST_F(PageBackupRestoreTest, ATransferNeverWritesThroughALinkAtTheTemporaryName)
{
    Write("backups/ZDR_local.zip", "local archive");
    Write("machine-file.txt", "the machine's own");
    Plug();
    // The link sits exactly where the transfer puts its temporary file. Opening it in the ordinary
    // way would overwrite machine-file.txt, so the transfer has to fail instead.
    fs::create_symlink(fs::absolute("machine-file.txt"), Stick() + "/ZDR_local.zip.tmp");
    Build();
    LogInAsTech();
    mPage->LocalBackups.GoToID(0);
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "TransferBackup");
    EXPECT_EQ(Read("machine-file.txt"), "the machine's own");
    EXPECT_FALSE(fs::exists(Stick() + "/ZDR_local.zip"));
    EXPECT_EQ(mPage->ProgressBarText.GetValue().rfind("Transfer failed: ", 0), 0u);
}

TEST_F(PageBackupRestoreTest, AFailedRestoreTellsTheOperatorAndAsksNoQuestion)
{
    Write("backups/ZDR_bad.zip", "this is no zip archive");
    BuildOnCycle();
    LogInAsTech();
    mPage->LocalBackups.GoToID(0);
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "RestoreBackup");
    EXPECT_EQ(mPage->ProgressBarText.GetValue().rfind("Restore failed: ", 0), 0u) << mPage->ProgressBarText.GetValue();
    // The question belongs to a restore that succeeded. Here the archive cannot be opened, so
    // neither a question nor a reboot may follow.
    EXPECT_EQ(mRig->mOperator->Questions(), std::vector<std::string>{});
    EXPECT_EQ(mRunner->CountCalls(mReboot), 0);
}

TEST_F(PageBackupRestoreTest, ARestoreAtTheTechLevelKeepsTheAccessCodesAndSaysSo)
{
    Write("setup/machine.xml", "<root/>");
    Write("setup/password.xml", "codes of the backup");
    MakeLocalBackup();
    // Changed after the backup, so that the return of "<root/>" proves the restore really wrote
    // files.
    Write("setup/machine.xml", "<changed/>");
    Build();
    LogInAsTech();
    // The codes in force as the machine keeps them.
    NSetupSystem::Save(false);
    const std::string inForce = Read("setup/password.xml");
    // If the codes in force equalled those in the backup, the check that they were kept would pass
    // whatever the restore did.
    ASSERT_NE(inForce, "codes of the backup");
    mPage->LocalBackups.GoToID(0);
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "RestoreBackup");
    EXPECT_EQ(Read("setup/password.xml"), inForce);
    EXPECT_EQ(Read("setup/machine.xml"), "<root/>");
    EXPECT_EQ(mPage->ProgressBarText.GetValue(),
              "Restored. The access codes in force were kept: those of the backup are restored only at the "
              "administrator level.");
}

TEST_F(PageBackupRestoreTest, AHiddenOrEmptyItemStartsNothing)
{
    Write("backups/ZDR_a.zip", "a");
    BuildOnCycle();
    LogInAsTech();
    fs::remove("backups/ZDR_a.zip");
    // The false selects the local list, as in Shown. The wait makes sure the page has seen the
    // file go before it is written again.
    ASSERT_TRUE(WaitUntil([&] { return !mPage->IsSlotShown(false, 0); }));
    Write("backups/ZDR_a.zip", "recreated");
    mPage->LocalBackups.GoToID(0);
    // Quick enough that the watcher has not yet shown the new file is not needed:
    // slot 1 is hidden and empty in any case.
    mPage->LocalBackups.GoToID(1);
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "RestoreBackup");
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "DeleteBackup");
    EXPECT_TRUE(fs::exists("backups/ZDR_a.zip"));
    EXPECT_EQ(mRig->mOperator->Questions(), std::vector<std::string>{});
    EXPECT_EQ(mRunner->CountCalls(mReboot), 0);
}

// The program's orderly stop ends the cycle before the pages go: a backup the page is
// writing is abandoned then, and leaves neither an archive nor libzip's temporary file.
TEST_F(PageBackupRestoreTest, TheProgramsOrderlyStopAbandonsTheBackupBeingWritten)
{
    // 24 files of 256 KiB make 6 MiB, so there is still plenty to write when the first progress
    // arrives.
    const std::string job(256 * 1024, 'J');
    for (int i = 0; i < 24; ++i) {
        Write("savedJobs/" + std::to_string(1000 + i) + ".job", job);
    }
    BuildOnCycle();
    // The first progress comes as libzip opens the first file to write it.
    struct AtFirstProgress : NObserver {
        explicit AtFirstProgress(std::function<void()> call) : mCall(std::move(call)) {}
        void UpdateObserver(NObservable* source, void*) override
        {
            // A value of zero is the bar being reset, not progress. The exchange lets the call
            // through once, however many progress steps follow. The cast holds because the
            // observer is attached to ProgressBarValue alone.
            if (static_cast<NDoubleParam*>(source)->GetValue() > 0 && !mCalled.exchange(true)) {
                mCall();
            }
        }
        std::function<void()> mCall;
        // Atomic because the progress can arrive on the page's working thread while the test reads
        // the flag on its own.
        std::atomic<bool> mCalled{false};
    } ended([this] { mRig->mCycle->EndThread(); });
    mPage->ProgressBarValue.AddObserver(&ended);

    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "CreateBackup");

    // Detached before the observer goes out of scope, as the parameter outlives it.
    mPage->ProgressBarValue.RemoveObserver(&ended);
    ASSERT_TRUE(ended.mCalled.load());
    EXPECT_EQ(mPage->ProgressBarText.GetValue().rfind("Backup failed: ", 0), 0u) << mPage->ProgressBarText.GetValue();
    EXPECT_LT(mPage->ProgressBarValue.GetValue(), 100.0);
    EXPECT_TRUE(fs::is_empty("backups"));
}

TEST_F(PageBackupRestoreTest, ASecondArchiveOperationIsRefusedWhileOneRuns)
{
    Write("setup/machine.xml", "<root/>");
    Build();
    // Set directly, since Press would wait for the first backup to end and there would be nothing
    // left to refuse the second.
    mPage->Command.SetValue(std::string(PageBackupRestore::LOCAL_PREFIX) + "CreateBackup");
    ASSERT_TRUE(mPage->IsOperationRunning());
    mPage->Command.SetValue(std::string(PageBackupRestore::LOCAL_PREFIX) + "CreateBackup");
    EXPECT_EQ(mPage->ProgressBarText.GetValue(), "Another backup operation is still running.");
    mPage->WaitForIdle();
    size_t archives = 0;
    for (const auto& entry : fs::directory_iterator("backups")) {
        archives += entry.path().filename().string().rfind("ZDR_", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(archives, 1u);
}

TEST_F(PageBackupRestoreTest, ExportAndImportCopyJobFilesWithASummaryAndKeepProtectedJobs)
{
    Write("savedJobs/1.job", "one");
    // Lies in a sub-folder and has its ending in capitals: the export goes into sub-folders and
    // ignores the case of ".job".
    Write("savedJobs/sub/2.JOB", "two");
    Write("savedJobs/notes.txt", "no");
    Plug();
    Build();
    Press(std::string(PageBackupRestore::JOBS_PREFIX) + "Export");
    EXPECT_EQ(Read(Stick() + "/savedJobs/1.job"), "one");
    EXPECT_EQ(Read(Stick() + "/savedJobs/sub/2.JOB"), "two");
    EXPECT_FALSE(fs::exists(Stick() + "/savedJobs/notes.txt"));
    EXPECT_EQ(mPage->ProgressBarText.GetValue(), "Exported 2 files to " + Stick() + "/savedJobs/");

    std::string summary;
    // Called directly with the flag set, which adds each copied source path to the summary, one
    // per line. The export by command above gives only the count and the target.
    mPage->ExportFolder("./savedJobs/", "out/", ".job", true, summary);
    EXPECT_EQ(summary, "Exported 2 files to out/./savedJobs/sub/2.JOB\n./savedJobs/1.job\n");
    summary.clear();
    // The source folder does not exist. That counts as zero files and is no error, and no lines
    // follow the target.
    mPage->ExportFolder("./empty/", "out2/", ".job", true, summary);
    EXPECT_EQ(summary, "Exported 0 files to out2/");

    // Three import cases: 7_p.job exists under the same name and stays, 8.job is held back because
    // the machine has 8_p.job, and 9.job has no counterpart and is copied.
    Write("savedJobs/7_p.job", "protected");
    Write("savedJobs/8_p.job", "protected");
    Write(Stick() + "/savedJobs/7_p.job", "from stick");
    Write(Stick() + "/savedJobs/8.job", "from stick");
    Write(Stick() + "/savedJobs/9.job", "new");
    LogInAsTech();
    Press(std::string(PageBackupRestore::JOBS_PREFIX) + "Import");
    EXPECT_EQ(Read("savedJobs/7_p.job"), "protected");
    EXPECT_FALSE(fs::exists("savedJobs/8.job"));
    EXPECT_EQ(Read("savedJobs/9.job"), "new");
    EXPECT_EQ(mPage->ProgressBarText.GetValue().rfind("Imported ", 0), 0u);
}

TEST_F(PageBackupRestoreTest, JobCopiesNeverPassThroughALinkedFolderOnTheStick)
{
    Write("savedJobs/1.job", "one");
    Write("savedJobs/sub/2.job", "two");
    Write("private/5.job", "machine's own");
    Write("elsewhere/keep.txt", "x");
    Plug();
    Build();
    const std::string outside = fs::absolute("elsewhere").string();
    const struct {
        const char* name;
        // An empty string makes "savedJobs" itself the link, while "/sub" puts the link one level
        // below a real folder.
        std::string link; // below the stick's "savedJobs", or the folder itself
        std::string target;
        const char* command;
    } cases[] = {
        {"the stick's job folder on export", "", outside, "Export"},
        {"a sub-folder on export", "/sub", outside, "Export"},
        {"the stick's job folder on import", "", fs::absolute("private").string(), "Import"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a link left by the previous case, not the folder it points to, so the targets
        // keep their files for the checks at the end.
        fs::remove_all(Stick() + "/savedJobs");
        // The parent is made only for a link below it. With an empty link the name must still be
        // free, or creating the link would fail.
        if (!c.link.empty()) {
            fs::create_directories(Stick() + "/savedJobs");
        }
        fs::create_directory_symlink(c.target, Stick() + "/savedJobs" + c.link);
        Press(std::string(PageBackupRestore::JOBS_PREFIX) + c.command);
        // In the first case 1.job would land here, in the second 2.job, as "sub" itself then
        // points to this folder.
        EXPECT_FALSE(fs::exists("elsewhere/1.job") || fs::exists("elsewhere/2.job"));
        EXPECT_FALSE(fs::exists("savedJobs/5.job"));
    }
    // Through a plain folder the copy goes on as ever.
    fs::remove_all(Stick() + "/savedJobs");
    Press(std::string(PageBackupRestore::JOBS_PREFIX) + "Export");
    EXPECT_EQ(Read(Stick() + "/savedJobs/sub/2.job"), "two");
    EXPECT_EQ(Read("private/5.job"), "machine's own");
    EXPECT_EQ(Read("elsewhere/keep.txt"), "x");
}

TEST_F(PageBackupRestoreTest, ExportWithoutAStickDoesNothing)
{
    Write("savedJobs/1.job", "one");
    Build();
    Press(std::string(PageBackupRestore::JOBS_PREFIX) + "Export");
    // A bar that stays hidden shows that the export ended before it began any work.
    EXPECT_FALSE(mPage->ProgressBarVisible.GetValue());
}

TEST_F(PageBackupRestoreTest, TheWatcherSurvivesAStickPulledBetweenCountAndLookup)
{
    Build();
    // The listing answers a stick for the count and none for the lookup, over and over.
    Plug();
    ASSERT_TRUE(WaitUntil([&] { return mPage->HaveRemoveableDrive.GetValue(); }));
    Unplug();
    ASSERT_TRUE(WaitUntil([&] { return !mPage->HaveRemoveableDrive.GetValue(); }));
    Write(Stick() + "/ZDR_late.zip", "x");
    Plug();
    // The archive was written after the page was built, so its name can appear only if the watcher
    // is still working after the stick's coming and going.
    ASSERT_TRUE(WaitUntil([&] { return mPage->LastRemoteBackupName.GetValue() == "ZDR_late.zip"; }));
}

// Answers the disk listing from a script, one answer per call and the last one
// for ever after; everything else goes to the scripted runner.
class ListingInTurns : public NCommandRunner {
public:
    // The script needs at least one listing: the index of the last answer is size() - 1, which
    // wraps around for an empty vector.
    ListingInTurns(std::shared_ptr<NScriptedCommandRunner> others, std::vector<std::string> listings)
        : mOthers(std::move(others)), mListings(std::move(listings))
    {
    }
    NCommandResult Run(const std::vector<std::string>& argv) override
    {
        if (argv != std::vector<std::string>{"lsblk"}) {
            return mOthers->Run(argv);
        }
        // Listings can be asked for from more than one thread, and each must get its own turn from
        // the counter.
        const std::lock_guard<std::mutex> hold(mLock);
        NCommandResult result;
        result.mStarted = true;
        result.mExitCode = 0;
        // With five listings the first five calls get entries 0 to 4 in order. From the sixth on,
        // the minimum keeps the index at 4, which is the last answer.
        result.mOutput = mListings[std::min(mNext++, mListings.size() - 1)];
        return result;
    }

private:
    std::shared_ptr<NScriptedCommandRunner> mOthers;
    std::mutex mLock;
    std::vector<std::string> mListings;
    size_t mNext = 0;
};

TEST_F(PageBackupRestoreTest, AStickGoneBetweenTheCountAndTheLookupLeavesTheWatcherRunning)
{
    // The same two listings as in Unplug and Plug: a whole disk without a mount point, and a
    // partition mounted at /media/stick.
    const std::string none = "sda 8:0 1 15G 0 disk \n";
    const std::string stick = "`-sda1 8:1 1 15G 0 part /media/stick\n";
    Write(Stick() + "/ZDR_late.zip", "x");
    // The page's own refresh finds nothing; the first pass counts the stick, and both
    // lookups after the count find it gone; from then on it is there.
    NCommandRunner::Install(std::make_shared<ListingInTurns>(mRunner, std::vector<std::string>{none, stick, none, none, stick}));
    // The script depends on the exact number of listings the page asks for. One more or one fewer
    // call before the first lookup shifts the answers, and the gap between count and lookup is no
    // longer tested.
    Build();
    ASSERT_TRUE(WaitUntil([&] { return mPage->LastRemoteBackupName.GetValue() == "ZDR_late.zip"; }));
    EXPECT_TRUE(mPage->HaveRemoveableDrive.GetValue());
}

TEST_F(PageBackupRestoreTest, AReplacedArchiveIsNoticedThoughTheCountStays)
{
    Write("backups/ZDR_a.zip", "a", 50);
    Build();
    EXPECT_EQ(mPage->LastBackupName.GetValue(), "ZDR_a.zip");
    // One archive goes and another comes, so a comparison of counts, one before and one after,
    // could not tell the difference.
    fs::remove("backups/ZDR_a.zip");
    Write("backups/ZDR_b.zip", "b");
    ASSERT_TRUE(WaitUntil([&] { return mPage->LastBackupName.GetValue() == "ZDR_b.zip"; }));
}

TEST_F(PageBackupRestoreTest, TriggerValuesRefreshOrOnlyFallBack)
{
    Build();
    // This value asks for no refresh, but the trigger still falls back to 0.
    mPage->Trigger.SetValue(5);
    EXPECT_EQ(mPage->Trigger.GetValue(), 0);
    Write("backups/ZDR_x.zip", "x");
    mPage->Trigger.SetValue(1);
    EXPECT_EQ(mPage->Trigger.GetValue(), 0);
    // Checked without waiting, so the refresh has to be finished by the time SetValue returns.
    EXPECT_EQ(mPage->LastBackupName.GetValue(), "ZDR_x.zip");
}

TEST_F(PageBackupRestoreTest, WatcherAndCommandsTogether)
{
    Write("setup/machine.xml", "<root/>");
    Write(Stick() + "/ZDR_s.zip", "s");
    Plug();
    Build();
    LogInAsTech();
    std::thread plugger([&] {
        // Twenty switches of 15 ms each, about 300 ms in all, starting with an unplug. The stick
        // ends plugged in.
        for (int k = 0; k < 20; ++k) {
            (k % 2 == 0 ? std::function<void()>([&] { Unplug(); }) : std::function<void()>([&] { Plug(); }))();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        Plug();
    });
    for (int k = 0; k < 10; ++k) {
        // Nothing waits between the commands, so many arrive while an earlier one runs, which
        // exercises the refusal as well as the copying.
        mPage->Command.SetValue(std::string(PageBackupRestore::USB_PREFIX) + "TransferBackup");
        mPage->Trigger.SetValue(2);
        mPage->Command.SetValue(std::string(PageBackupRestore::JOBS_PREFIX) + "Export");
    }
    plugger.join();
    mPage->WaitForIdle();
    // No result is compared, since the outcome depends on timing. The test passes if all threads
    // come to an end without a crash or a deadlock.
    SUCCEED();
}

// The message page, scripted: it observes the shared message and answers a posted
// question from a thread of its own, as the operator's input arrives.
class Answerer : public NObserver {
public:
    // The observer is registered before the thread starts. The thread member is declared last, so
    // everything the thread uses is already initialised.
    Answerer(NCycleMessage& shared, int response) : mShared(shared), mResponse(response)
    {
        mShared.AddObserver(this);
        mThread = std::thread([this] {
            while (!mDone.load()) {
                if (mShared.GetState() == NCycleMessage::STATE_POSTED) {
                    mText = mShared.text.GetValue();
                    // The response is stored before the state changes, because the asking side
                    // reads it once it sees the message answered. One question is answered, then
                    // the thread ends.
                    mShared.responseId.SetValue(mResponse);
                    mShared.SetState(NCycleMessage::STATE_ANSWERED);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~Answerer() override
    {
        // The thread uses the shared message, so it is stopped and joined before the observer is
        // taken off. After Text() has joined it, joinable() is false and the join is skipped.
        mDone.store(true);
        if (mThread.joinable()) {
            mThread.join();
        }
        mShared.RemoveObserver(this);
    }
    // Nothing to do on an update, since the thread polls the state. What counts is being
    // registered as an observer.
    void UpdateObserver(NObservable*, void*) override {}
    // Joining first makes the text readable without a lock. It also ends the polling, so this is
    // called only after the question has been answered.
    std::string Text()
    {
        mDone.store(true);
        if (mThread.joinable()) {
            mThread.join();
        }
        return mText;
    }

    NCycleMessage& mShared;
    int mResponse;
    std::string mText;
    std::atomic<bool> mDone{false};
    std::thread mThread;
};

TEST(RestartQuestionTest, OnlyTheAnswerOkReboots)
{
    NCycleMessage shared;
    // Nobody observes the message here. The question must come back as a no at once, as no answer
    // could ever arrive and the stop condition stays false.
    EXPECT_FALSE(AskOperatorToReboot(shared, [] { return false; }));
    {
        Answerer ok(shared, NCycleMessage::RES_OK);
        EXPECT_TRUE(AskOperatorToReboot(shared, [] { return false; }));
        EXPECT_EQ(ok.Text(), "Press OK to reboot");
    }
    {
        Answerer cancel(shared, NCycleMessage::RES_CANCEL);
        EXPECT_FALSE(AskOperatorToReboot(shared, [] { return false; }));
    }
}

TEST(RestartQuestionTest, WithoutACycleNothingReboots)
{
    auto runner = std::make_shared<NScriptedCommandRunner>();
    NCommandRunner::Install(runner);
    std::atomic<bool> stop{false};
    // Without a cycle there is nobody to ask, and neither the sync nor the reboot may be called.
    IssueRestartCommand(nullptr, stop);
    EXPECT_TRUE(runner->GetCalls().empty());
}

} // namespace

namespace {

// The restore end to end on the headless cycle, its message answered by the scripted
// operator: OK syncs and reboots through the command runner.
TEST_F(PageBackupRestoreTest, ARestoreAnsweredOkSyncsAndReboots)
{
    Write("setup/machine.xml", "<root/>");
    MakeLocalBackup();
    BuildOnCycle();
    LogInAsTech();
    mPage->LocalBackups.GoToID(0);
    Press(std::string(PageBackupRestore::LOCAL_PREFIX) + "RestoreBackup");
    // Polled because the restart runs on a thread of its own, which may still be at the question
    // or the sync.
    ASSERT_TRUE(WaitUntil([&] { return mRunner->CountCalls(mReboot) == 1; }));
    const std::vector<std::string> questions = mRig->mOperator->Questions();
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(), "Press OK to reboot");
    const auto calls = mRunner->GetCalls();
    // The search below starts from this call and goes backwards: a reverse iterator made from it
    // refers to the call just before the reboot. Listings are skipped, so the first other call
    // found must be the sync.
    const auto reboot = std::find(calls.begin(), calls.end(), mReboot);
    // The watcher's disk listings may fall in between; the page's own call before the
    // reboot is the sync.
    auto before = std::find_if(std::make_reverse_iterator(reboot), calls.rend(),
                               [](const std::vector<std::string>& call) { return call.front() != "lsblk"; });
    ASSERT_NE(before, calls.rend());
    EXPECT_EQ(*before, std::vector<std::string>{"/usr/bin/sync"});
    mPage.reset();
}

// After a restore the settings are saved no more until the restart: a restart that
// fails, or a question a stop cut short (no answer: no reboot), tells the operator so.
// One restore per test: a restore shuts the setup system down for the rest of it.
class RestoreRestartTest : public PageBackupRestoreTest {
protected:
    // Makes a backup, restores it and returns the last text shown to the operator. With aborted
    // the question is held and then cut short, otherwise it is answered with OK and the scripted
    // reboot fails.
    std::string RestoreAndAnswer(bool aborted)
    {
        Write("setup/machine.xml", "<root/>");
        MakeLocalBackup();
        // A command that started but ended with status 1 and an error text. Its trailing line
        // break does not appear in the message expected later.
        mRunner->SetResult(mReboot, NCommandResult{true, 1, "", "sudo: a password is required\n"});
        BuildOnCycle();
        LogInAsTech();
        mRig->mOperator->Script({NCycleMessage::RES_OK, "", aborted});
        mPage->LocalBackups.GoToID(0);
        // Pressed without waiting for the page: the question holds the restart's thread.
        mPage->Command.SetValue(std::string(PageBackupRestore::LOCAL_PREFIX) + "RestoreBackup");
        if (aborted) {
            // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
            // this method returns a string.
            EXPECT_TRUE(WaitUntil([&] { return mRig->mOperator->IsHolding(); }));
            // What the cycle's stop does to a question that waits.
            mRig->mCycle->GetMessage().SetState(NCycleMessage::STATE_ABORTED);
        }
        // Both closing messages contain "restart", while a plain "Restored" does not, so this
        // waits for the end of the restart attempt and not of the restore.
        EXPECT_TRUE(WaitUntil([&] { return mPage->ProgressBarText.GetValue().find("restart") != std::string::npos; }));
        mPage->WaitForIdle();
        const std::string told = mPage->ProgressBarText.GetValue();
        mPage.reset();
        return told;
    }
};

TEST_F(RestoreRestartTest, AFailedRestartSaysSettingsAreNotSavedUntilTheRestart)
{
    EXPECT_EQ(RestoreAndAnswer(false),
              "Restored. The instrument could not be restarted: sudo /usr/bin/systemctl reboot ended with status 1: "
              "sudo: a password is required. Settings are not saved until the restart: restart the instrument.");
    // Exactly one attempt: a failed reboot is reported, not tried again.
    EXPECT_EQ(mRunner->CountCalls(mReboot), 1);
}

TEST_F(RestoreRestartTest, AStoppedRestartQuestionRebootsNothingAndSaysSettingsAreNotSaved)
{
    EXPECT_EQ(RestoreAndAnswer(true), "Restored. Settings are not saved until the restart: restart the instrument.");
    EXPECT_EQ(mRunner->CountCalls(mReboot), 0);
}

// The page goes while its restore runs: the restore ends, then starts its restart
// question, which the page's going cuts short. Nothing waits for the other: the page
// goes, and nothing reboots.
TEST_F(RestoreRestartTest, ThePageGoesWhileARestoreRunsAndNothingReboots)
{
    Write("setup/machine.xml", "<root/>");
    MakeLocalBackup();
    BuildOnCycle();
    LogInAsTech();
    // A question asked before the page goes is held, never answered.
    mRig->mOperator->Script({NCycleMessage::RES_OK, "", true});
    mPage->LocalBackups.GoToID(0);
    mPage->Command.SetValue(std::string(PageBackupRestore::LOCAL_PREFIX) + "RestoreBackup");
    // The restore may still be running here. The scripted operator gives no answer, so a page that
    // waited for one while going would hang the test at this line.
    mPage.reset();
    EXPECT_EQ(mRunner->CountCalls(mReboot), 0);
}

} // namespace
