// The software update page with its commands scripted: the stick's bundles, the
// online refresh with the clock synchronisation, the installations and their
// outcomes, and who may install.
#include "cycle/NCycleMessage.h"
#include "hmi/HmiCycleInterface.h"
#include "pages/NBundleInstaller.h"
#include "pages/PageSoftwareUpdate.h"
#include "params/NBoolParam.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tests/pages/PageSoftwareUpdateTestSupport.h"
#include "tracer/NCycleStopException.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
using UpdateTest::Failed;
using UpdateTest::Ok;
using Argv = std::vector<std::string>;

namespace {

const Argv kClockStatus = {"sudo", "/usr/bin/timedatectl"};
const Argv kNtpOn = {"sudo", "/usr/bin/timedatectl", "set-ntp", "true"};
const Argv kNtpOff = {"sudo", "/usr/bin/timedatectl", "set-ntp", "false"};
const Argv kAptUpdate = {"sudo", "/usr/bin/apt", "update"};
const Argv kAptList = {"apt", "list", "-a", "zandor-app"};
// The restart as the page runs it: the program's own user reboots only through the
// package's sudo rule.
const Argv kReboot = {"sudo", "/usr/bin/systemctl", "reboot"};

// The online install as the page asks for it: through the root-owned step, which
// holds the version floor and runs apt itself.
Argv Online(const std::string& version)
{
    return {"sudo", NBundleInstaller::InstalledPath(), "--online", version};
}

class PageSoftwareUpdateTest : public testing::Test {
protected:
    static void SetUpTestSuite() { mKey = std::make_unique<UpdateTest::TestKey>(); }
    static void TearDownTestSuite() { mKey.reset(); }

    PageSoftwareUpdateTest()
    {
        NCommandRunner::Install(mRunner);
        fs::create_directories("stick");
        fs::create_directories("unpack");
        mStick = fs::absolute("stick").string();
        cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
        hmi = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
        hmi->SetMessagePoster([this](NCycleMessage& message) {
            {
                const std::lock_guard<std::mutex> hold(mLock);
                mQuestions.push_back(message.text.GetValue());
            }
            message.responseId.SetValue(mAnswer);
        });
        mSimulation.Init(false, "SimulationMode");
    }
    ~PageSoftwareUpdateTest() override
    {
        rig.Quiet();
        page.reset();
        hmi.reset();
    }

    void Build(int watchPeriodMs = 3600000)
    {
        PageSoftwareUpdate::Settings settings;
        settings.mFindDisks = [this] {
            const std::lock_guard<std::mutex> hold(mLock);
            return mDisks;
        };
        settings.mWatchPeriodMs = watchPeriodMs;
        // Each poll of the clock moves the tick on by the pause.
        settings.mSleep = [this](int ms) { rig.mClock->AdvanceMs(ms); };
        settings.mUnpackBase = fs::absolute("unpack").string();
        if (!mInstalledKeyring) {
            settings.mKeyring = NUpdateBundle::Keyring(mKey->Keyring(), ::getuid());
        }
        page = std::make_unique<PageSoftwareUpdate>(&mSimulation, hmi.get(), settings);
    }
    void PlugStick(bool in)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mDisks = in ? std::vector<std::string>{mStick} : std::vector<std::string>{};
    }
    // A bundle-named file on the stick, seconds old.
    void PutFile(const std::string& name, int ageSeconds)
    {
        const std::string path = mStick + "/" + name;
        UpdateTest::WriteFile(path, "zip");
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    }
    std::vector<std::string> Labels(NUIListParam& list)
    {
        std::vector<std::string> labels;
        for (int n = 0; n < list.GetItemCount(); ++n) {
            if (list.GetListItem(n)->mVisible) {
                labels.push_back(list.GetListItem(n)->GetLabel());
            }
        }
        return labels;
    }
    std::vector<std::string> Questions()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mQuestions;
    }
    std::string Text(const char* english) { return english; }
    // The online side answered: a clock already synchronised and the listing.
    void ScriptOnline(const std::string& listing, std::function<bool(const Argv&, NCommandResult&)> more = {})
    {
        mRunner->SetScript([listing, more](const Argv& argv, NCommandResult& result) {
            if (more && more(argv, result)) {
                return true;
            }
            if (argv == kClockStatus) {
                result = Ok("               Local time: Sat\nSystem clock synchronized: yes\n");
            } else if (argv == kAptList) {
                result = Ok(listing);
            } else if (argv == kNtpOn || argv == kNtpOff || argv == kAptUpdate || argv == Argv{"/usr/bin/sync"} ||
                       argv == kReboot) {
                result = Ok();
            } else {
                return false;
            }
            return true;
        });
    }
    void Press(const std::string& command) { page->Command.SetValue(command); }

    static std::unique_ptr<UpdateTest::TestKey> mKey;
    HmiTest::HmiRig rig;
    CycleTest::CycleRig cycle;
    std::unique_ptr<HmiCycleInterface> hmi;
    std::shared_ptr<UpdateTest::UpdateRunner> mRunner = std::make_shared<UpdateTest::UpdateRunner>();
    // The page keeps the keyring of its install instead of the test's.
    bool mInstalledKeyring = false;
    NBoolParam mSimulation;
    std::unique_ptr<PageSoftwareUpdate> page;
    std::string mStick;
    std::mutex mLock;
    std::vector<std::string> mDisks;
    std::vector<std::string> mQuestions;
    int mAnswer = NCycleMessage::RES_OK;
};

std::unique_ptr<UpdateTest::TestKey> PageSoftwareUpdateTest::mKey;

TEST_F(PageSoftwareUpdateTest, ThePageRecordHasTheTwoTabsAndTheirWidgets)
{
    Build();
    EXPECT_EQ(page->id, "update");
    ASSERT_EQ(page->pageDataTree.listItems.size(), 1u);
    EXPECT_EQ(page->pageDataTree.selectedItemUid.value_URI, "amqp://pageSoftwareUpdate_selectedItemUid");
    const auto& tabs = page->pageDataTree.listItems[0].tabs;
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].tabUid, "1");
    EXPECT_EQ(tabs[0].tabLabel.value, "USB");
    EXPECT_EQ(tabs[1].tabUid, "2");
    EXPECT_EQ(tabs[1].tabLabel.value, "Online");
    const auto& widgets = tabs[0].groups.at(0).widgets;
    ASSERT_EQ(widgets.size(), 6u);
    EXPECT_EQ(widgets[0].stringWidget.currentValue.value, "1.6.0~alpha.7");
    EXPECT_EQ(widgets[4].actionWidget.value_URI, "amqp://pageSoftwareUpdate_Command_Value");
    EXPECT_EQ(widgets[4].actionWidget.valueData.value, "INSTALL_USB");
    EXPECT_TRUE(widgets[5].stringWidget.readonly.value);
    EXPECT_EQ(page->Status.GetValue(), "Waiting...");
    EXPECT_FALSE(page->InstallUSB.IsEnabled());
    EXPECT_FALSE(page->InstallOnline.IsEnabled());
}

TEST_F(PageSoftwareUpdateTest, AStickWithTwelveBundlesListsTheTenNewest)
{
    for (int n = 0; n < 12; ++n) {
        PutFile("zandor-app-1.6." + std::to_string(n) + ".zip", 100 - n * 5);
    }
    PutFile("backup-ZDR.zip", 0);
    PutFile("zandor-app-notes.txt", 0);
    PutFile("other.zip", 0);
    PlugStick(true);
    Build(10);
    // The watcher sees the stick and the page refreshes the list on its thread.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page->USB.GetListItem(0)->GetLabel() == mStick + "/zandor-app-1.6.11.zip"; }));
    page.reset();
    std::vector<std::string> expected;
    for (int n = 11; n >= 2; --n) {
        expected.push_back(mStick + "/zandor-app-1.6." + std::to_string(n) + ".zip");
    }
    Build();
    page->RefreshUSBList();
    EXPECT_EQ(Labels(page->USB), expected);
    EXPECT_TRUE(page->InstallUSB.IsEnabled());
}

TEST_F(PageSoftwareUpdateTest, NoBundleOrNoStickDisablesTheUSBInstall)
{
    PutFile("zandor-app-1.6.1.zip", 10);
    PlugStick(true);
    Build();
    page->RefreshUSBList();
    EXPECT_EQ(Labels(page->USB).size(), 1u);
    EXPECT_TRUE(page->InstallUSB.IsEnabled());
    // Pulled: the list keeps its entries, the install is off.
    PlugStick(false);
    page->RefreshUSBList();
    EXPECT_EQ(Labels(page->USB).size(), 1u);
    EXPECT_FALSE(page->InstallUSB.IsEnabled());
    fs::remove(mStick + "/zandor-app-1.6.1.zip");
    PutFile("update.zip", 1);
    PlugStick(true);
    page->RefreshUSBList();
    EXPECT_TRUE(Labels(page->USB).empty());
    EXPECT_FALSE(page->InstallUSB.IsEnabled());
}

TEST_F(PageSoftwareUpdateTest, TheOnlineRefreshSynchronisesTheClockThenListsTheVersions)
{
    ScriptOnline("Listing... Done\nzandor-app/stable 1.6.1 arm64\nzandor-app/stable,now 1.6.0~alpha.7 arm64 [installed]\n");
    Build();
    page->RefreshOnlineList();
    EXPECT_EQ(mRunner->ScriptedCalls(), (std::vector<Argv>{kClockStatus, kNtpOn, kNtpOff, kAptUpdate, kAptList}));
    EXPECT_EQ(Labels(page->OnlineSoftware), (std::vector<std::string>{"1.6.1", "1.6.0~alpha.7"}));
    EXPECT_TRUE(page->InstallOnline.IsEnabled());
    EXPECT_EQ(page->Status.GetValue(), "Waiting...");
}

TEST_F(PageSoftwareUpdateTest, InSimulationTheClockSynchronisationStaysOn)
{
    ScriptOnline("");
    mSimulation.SetValue(true);
    Build();
    page->RefreshOnlineList();
    EXPECT_EQ(mRunner->ScriptedCalls(), (std::vector<Argv>{kClockStatus, kNtpOn, kAptUpdate, kAptList}));
    EXPECT_TRUE(Labels(page->OnlineSoftware).empty());
    EXPECT_FALSE(page->InstallOnline.IsEnabled());
}

// The wait is timed on the steady tick; each poll waits 100 ms first and the
// refresh goes on after 2 s without synchronisation.
TEST_F(PageSoftwareUpdateTest, AClockThatDoesNotSynchroniseIsWaitedForTwoSeconds)
{
    int polls = 0;
    ScriptOnline("", [&polls](const Argv& argv, NCommandResult& result) {
        if (argv != kClockStatus) {
            return false;
        }
        ++polls;
        result = Ok("System clock synchronized: no\n");
        return true;
    });
    Build();
    page->RefreshOnlineList();
    // The first status, then one after each of the first 19 pauses; the 20th ends it.
    EXPECT_EQ(polls, 20);
    const auto calls = mRunner->ScriptedCalls();
    EXPECT_EQ(calls[calls.size() - 3], kNtpOff);
}

TEST_F(PageSoftwareUpdateTest, TheNewOnlyFilterKeepsTheCurrentAndNewerVersions)
{
    ScriptOnline("zandor-app/stable 1.6.0~alpha.6 arm64\nzandor-app/stable 1.5.9 arm64\n"
                 "zandor-app/stable,now 1.6.0~alpha.7 arm64 [installed]\nzandor-app/stable 1.6.1 arm64\n"
                 "zandor-app/stable 1.6.0 arm64\n");
    Build();
    // The change of the filter refreshes by itself.
    page->NewOnly.SetValue(true);
    EXPECT_EQ(Labels(page->OnlineSoftware), (std::vector<std::string>{"1.6.0~alpha.7", "1.6.1", "1.6.0"}));

    ScriptOnline("zandor-app/stable 1.6.0~alpha.6 arm64\nzandor-app/stable 1.5.9 arm64\n");
    page->RefreshOnlineList();
    EXPECT_TRUE(Labels(page->OnlineSoftware).empty());
    // Nothing listed: nothing to install, and a press starts nothing.
    EXPECT_FALSE(page->InstallOnline.IsEnabled());
    rig.Login(2);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == 2; }));
    const size_t before = mRunner->Calls().size();
    Press("INSTALL_ONLINE");
    EXPECT_EQ(mRunner->Calls().size(), before);
    EXPECT_EQ(page->Status.GetValue(), "Nothing is selected to install.");
}

TEST_F(PageSoftwareUpdateTest, TwelveListedVersionsShowTheFirstTen)
{
    std::string listing;
    for (int n = 0; n < 12; ++n) {
        listing += "zandor-app/stable 2.0." + std::to_string(n) + " arm64\n";
    }
    ScriptOnline(listing);
    Build();
    Press("REFRESH_LISTS");
    const std::vector<std::string> labels = Labels(page->OnlineSoftware);
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels.front(), "2.0.0");
    EXPECT_EQ(labels.back(), "2.0.9");
}

TEST_F(PageSoftwareUpdateTest, OnlineInstallOutcomesFollowTheExitStatus)
{
    const struct {
        NCommandResult result;
        const char* status;
        bool restart;
    } cases[] = {
        {Ok("The following packages will be upgraded:\n zandor-app\nSetting up zandor-app (1.6.1) ...\n"),
         "Software update complete, press OK to reboot", true},
        {Ok("The following packages will be DOWNGRADED:\n zandor-app\nSetting up zandor-app (1.6.1) ...\n"),
         "Software downgrade complete, press OK to reboot", true},
        {Failed(100, "E: Version '1.6.1' for 'zandor-app' was not found"),
         "Error installing... E: Version '1.6.1' for 'zandor-app' was not found", false},
        // The English words alone are no success. (The status shows line ends as blanks.)
        {Failed(100, "The following packages will be upgraded:\nSetting up zandor-app (1.6.1) ...\nE: Sub-process failed"),
         "Error installing... The following packages will be upgraded: Setting up zandor-app (1.6.1) ... E: Sub-process failed",
         false},
        {Ok("zandor-app is already the newest version (1.6.1).\n"),
         "Nothing was installed: zandor-app is already the newest version (1.6.1).", false},
    };
    Build();
    rig.Login(2);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == 2; }));
    for (const auto& c : cases) {
        const NCommandResult answer = c.result;
        ScriptOnline("zandor-app/stable 1.6.1 arm64\n", [answer](const Argv& argv, NCommandResult& result) {
            if (argv != Online("1.6.1")) {
                return false;
            }
            result = answer;
            return true;
        });
        page->RefreshOnlineList();
        const size_t asked = Questions().size();
        Press("INSTALL_ONLINE");
        EXPECT_EQ(page->Status.GetValue(), c.status);
        EXPECT_EQ(Questions().size(), asked + (c.restart ? 1 : 0)) << c.status;
        if (c.restart) {
            EXPECT_EQ(Questions().back(), c.status);
        }
    }
    EXPECT_EQ(page->Command.GetValue(), "");
    // The locale is the command's variable, not a command sudo would have to allow;
    // the other commands keep the program's.
    EXPECT_EQ(mRunner->EnvironmentsOf(Online("1.6.1")),
              std::vector<NCommandEnvironment>(std::size(cases), NCommandEnvironment{"LC_ALL=C"}));
    const std::vector<NCommandEnvironment> update = mRunner->EnvironmentsOf(kAptUpdate);
    ASSERT_FALSE(update.empty());
    EXPECT_EQ(update.front(), NCommandEnvironment{});
}

// apt runs as long as it needs: the install and the refresh of its lists are waited
// for as long as the root-owned step may take (its hour for apt and its own check),
// every other command only as long as the runner's own limit.
TEST_F(PageSoftwareUpdateTest, TheOnlineInstallAndAptsRefreshAreWaitedForAsLongAsAnInstallTakes)
{
    EXPECT_GT(PageSoftwareUpdate::INSTALL_LIMIT_MS, NBundleInstaller::APT_LIMIT_MS);
    ScriptOnline("zandor-app/stable 1.6.1 arm64\n", [](const Argv& argv, NCommandResult& result) {
        if (argv != Online("1.6.1")) {
            return false;
        }
        result = Ok("The following packages will be upgraded:\n zandor-app\nSetting up zandor-app (1.6.1) ...\n");
        return true;
    });
    Build();
    rig.Login(2);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == 2; }));
    page->RefreshOnlineList();
    Press("INSTALL_ONLINE");
    ASSERT_EQ(page->Status.GetValue(), "Software update complete, press OK to reboot");

    using Limits = std::vector<std::optional<std::chrono::milliseconds>>;
    const Limits install = {std::chrono::milliseconds(PageSoftwareUpdate::INSTALL_LIMIT_MS)};
    EXPECT_EQ(mRunner->TimeLimitsOf(Online("1.6.1")), install);
    EXPECT_EQ(mRunner->TimeLimitsOf(kAptUpdate), install);
    for (const Argv& other : {kAptList, kClockStatus, kNtpOn, kNtpOff}) {
        for (const auto& limit : mRunner->TimeLimitsOf(other)) {
            EXPECT_FALSE(limit.has_value()) << other.back();
        }
    }
}

TEST_F(PageSoftwareUpdateTest, InstallingNeedsTheAdministratorLevel)
{
    ScriptOnline("zandor-app/stable 1.6.1 arm64\n");
    PutFile("zandor-app-1.6.1.zip", 1);
    PlugStick(true);
    Build();
    page->RefreshOnlineList();
    page->RefreshUSBList();
    rig.Login(1);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == 1; }));
    const size_t before = mRunner->Calls().size();
    for (const char* command : {"INSTALL_ONLINE", "INSTALL_USB"}) {
        Press(command);
        EXPECT_EQ(page->Status.GetValue(), "Installing software needs the administrator level.");
    }
    EXPECT_EQ(mRunner->Calls().size(), before);
    EXPECT_TRUE(Questions().empty());
}

class UsbInstallTest : public PageSoftwareUpdateTest {
protected:
    UsbInstallTest()
    {
        fs::create_directories("debs");
        for (const char* name : {"zandor-app_1.6.1_arm64.deb", "pemberly_3_arm64.deb", "drossel_2_arm64.deb",
                                 "libalpha_1_arm64.deb", "libbeta_1_arm64.deb"}) {
            UpdateTest::WriteFile(std::string("debs/") + name, name);
            mDebs.push_back(fs::absolute(std::string("debs/") + name).string());
        }
        PlugStick(true);
    }
    void Ready(const std::string& bundle)
    {
        Build();
        page->RefreshUSBList();
        rig.Login(2);
        ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == 2; }));
        ASSERT_EQ(page->USB.GetLabel(), mStick + "/" + bundle);
    }
    // The root-owned install step as the page runs it for a bundle.
    static Argv Step(const std::string& bundle) { return {"sudo", NBundleInstaller::InstalledPath(), bundle}; }
    // The bundles the page handed to the step, and every apt install it ran itself.
    std::vector<std::string> Installed()
    {
        std::vector<std::string> names;
        for (const Argv& call : mRunner->ScriptedCalls()) {
            if (call.size() == 3 && call == Step(call[2])) {
                names.push_back(fs::path(call[2]).filename().string());
            } else if (std::find(call.begin(), call.end(), "install") != call.end()) {
                names.push_back(call.back());
            }
        }
        return names;
    }
    // The step answers with the given result.
    void ScriptStep(const NCommandResult& answer)
    {
        ScriptOnline("", [answer](const Argv& argv, NCommandResult& result) {
            if (argv.size() != 3 || argv != Step(argv[2])) {
                return false;
            }
            result = answer;
            return true;
        });
    }
    std::vector<std::string> mDebs;
};

// The page checks the bundle itself for the operator's messages, then hands the
// stick's bundle, as its one argument, to the root-owned step, which checks and
// installs it (its own tests give the order of the packages).
TEST_F(UsbInstallTest, ASignedBundleGoesToTheRootOwnedStepThenTheRestartIsAsked)
{
    ASSERT_TRUE(mKey->MakeBundle(mStick + "/zandor-app-1.6.1.zip", mDebs));
    ScriptStep(Ok("Setting up\n"));
    Ready("zandor-app-1.6.1.zip");
    Press("INSTALL_USB");
    EXPECT_EQ(Installed(), (std::vector<std::string>{"zandor-app-1.6.1.zip"}));
    EXPECT_EQ(mRunner->EnvironmentsOf(Step(mStick + "/zandor-app-1.6.1.zip")),
              std::vector<NCommandEnvironment>{NCommandEnvironment{"LC_ALL=C"}});
    EXPECT_EQ(page->Status.GetValue(), "Software update complete, press OK to reboot");
    EXPECT_EQ(Questions(), (std::vector<std::string>{"Software update complete, press OK to reboot"}));
    // Answered OK: the disks are synced, then the machine reboots (both scripted).
    const auto calls = mRunner->ScriptedCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], Argv{"/usr/bin/sync"});
    EXPECT_EQ(calls.back(), kReboot);
    // The private folder went with the installation.
    EXPECT_TRUE(fs::is_empty("unpack"));
}

// The step's apt has an hour: the page waits for the step that long and for its check.
TEST_F(UsbInstallTest, TheStepIsWaitedForAsLongAsItMayTake)
{
    ASSERT_TRUE(mKey->MakeBundle(mStick + "/zandor-app-1.6.1.zip", mDebs));
    ScriptStep(Ok("Setting up\n"));
    Ready("zandor-app-1.6.1.zip");
    Press("INSTALL_USB");
    ASSERT_EQ(page->Status.GetValue(), "Software update complete, press OK to reboot");
    EXPECT_EQ(mRunner->TimeLimitsOf(Step(mStick + "/zandor-app-1.6.1.zip")),
              (std::vector<std::optional<std::chrono::milliseconds>>{
                  std::chrono::milliseconds(NBundleInstaller::STEP_LIMIT_MS)}));
    // The page's own check of the bundle keeps the runner's limit.
    for (const Argv& call : mRunner->Calls()) {
        if (call.front() == NUpdateBundle::GPGV) {
            EXPECT_FALSE(mRunner->TimeLimitsOf(call).front().has_value()) << call.front();
        }
    }
}

TEST_F(UsbInstallTest, WithoutTheApplicationPackageNoRestartIsAsked)
{
    ASSERT_TRUE(mKey->MakeBundle(mStick + "/zandor-app-tools.zip", {mDebs[1], mDebs[2], mDebs[3]}));
    ScriptStep(Ok());
    Ready("zandor-app-tools.zip");
    Press("INSTALL_USB");
    EXPECT_EQ(Installed(), (std::vector<std::string>{"zandor-app-tools.zip"}));
    EXPECT_EQ(page->Status.GetValue(), "Installation complete.");
    EXPECT_TRUE(Questions().empty());
}

TEST_F(UsbInstallTest, AFailedInstallEndsWithTheStepsErrorAndNoRestart)
{
    ASSERT_TRUE(mKey->MakeBundle(mStick + "/zandor-app-1.6.1.zip", mDebs));
    ScriptStep(Failed(3, "E: dpkg was interrupted"));
    Ready("zandor-app-1.6.1.zip");
    Press("INSTALL_USB");
    EXPECT_EQ(Installed(), (std::vector<std::string>{"zandor-app-1.6.1.zip"}));
    EXPECT_EQ(page->Status.GetValue(), "Error installing... E: dpkg was interrupted");
    EXPECT_TRUE(Questions().empty());
}

TEST_F(UsbInstallTest, ABundleSignedByAnotherKeyInstallsNothing)
{
    UpdateTest::TestKey other;
    ASSERT_TRUE(other.MakeBundle(mStick + "/zandor-app-1.6.1.zip", mDebs));
    ScriptOnline("");
    Ready("zandor-app-1.6.1.zip");
    Press("INSTALL_USB");
    EXPECT_TRUE(Installed().empty());
    EXPECT_NE(page->Status.GetValue().find("does not check with the installed key"), std::string::npos)
        << page->Status.GetValue();
    EXPECT_TRUE(Questions().empty());
    EXPECT_TRUE(fs::is_empty("unpack"));
}

// What a restore at the Tech level can write, the machine's settings, names the
// technician's own keyring: the page never reads a keyring from the settings.
TEST_F(UsbInstallTest, TheKeyringIsAFileOfTheInstallNeverASetting)
{
    const std::string installed =
        (fs::read_symlink("/proc/self/exe").parent_path() / PageSoftwareUpdate::KEYRING_NAME).string();
    const PageSoftwareUpdate::Settings defaults;
    EXPECT_EQ(defaults.mKeyring.mPath, installed);
    EXPECT_EQ(defaults.mKeyring.mOwner, 0u);

    fs::create_directories("setup");
    UpdateTest::WriteFile("setup/machine.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n<update>\n<UpdateKeyring>" +
                                                   mKey->Keyring() + "</UpdateKeyring>\n</update>\n</root>\n");
    ASSERT_TRUE(mKey->MakeBundle(mStick + "/zandor-app-1.6.1.zip", mDebs));
    ScriptOnline("");
    mInstalledKeyring = true;
    Ready("zandor-app-1.6.1.zip");
    Press("INSTALL_USB");
    EXPECT_TRUE(Installed().empty());
    EXPECT_NE(page->Status.GetValue().find("No key for update bundles is installed at " + installed), std::string::npos)
        << page->Status.GetValue();
}

// sudo joins its arguments with blanks, so its rule takes no bundle path with one:
// the operator is told so before sudo is asked, and nothing is checked or installed.
TEST_F(UsbInstallTest, ABundleWhosePathHasABlankIsToldBeforeSudoIsAsked)
{
    const std::string bundle = mStick + "/zandor-app 1.6.1.zip";
    ASSERT_TRUE(mKey->MakeBundle(bundle, mDebs));
    ScriptStep(Ok("Setting up\n"));
    Ready("zandor-app 1.6.1.zip");
    Press("INSTALL_USB");
    EXPECT_EQ(page->Status.GetValue(), "Nothing was installed: the update bundle's file name (and the stick's name) "
                                       "must not contain a blank: " + bundle);
    EXPECT_TRUE(Installed().empty());
    const auto calls = mRunner->Calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                             [](const Argv& call) { return call.front() == NUpdateBundle::GPGV; }));
    EXPECT_TRUE(Questions().empty());
}

// When sudo itself refuses the step, its reason (on its standard error) is what the
// operator reads, on either tab.
TEST_F(UsbInstallTest, WhenSudoRefusesTheStepItsReasonIsShown)
{
    const NCommandResult refused(true, 1, "", "sudo: a password is required");
    ASSERT_TRUE(mKey->MakeBundle(mStick + "/zandor-app-1.6.1.zip", mDebs));
    ScriptOnline("zandor-app/stable 1.6.1 arm64\n", [refused](const Argv& argv, NCommandResult& result) {
        if (argv.size() < 3 || argv[0] != "sudo" || argv[1] != NBundleInstaller::InstalledPath()) {
            return false;
        }
        result = refused;
        return true;
    });
    Ready("zandor-app-1.6.1.zip");
    page->RefreshOnlineList();
    for (const char* command : {"INSTALL_USB", "INSTALL_ONLINE"}) {
        Press(command);
        EXPECT_EQ(page->Status.GetValue(), "Error installing... sudo: a password is required") << command;
    }
    EXPECT_EQ(Installed(), (std::vector<std::string>{"zandor-app-1.6.1.zip"}));
    EXPECT_TRUE(Questions().empty());
}

// A stop that cuts the restart question short is no answer: the cycle aborts the
// question and throws its stop, and nothing is synced or rebooted.
TEST_F(UsbInstallTest, ARestartQuestionAStopCutsShortRebootsNothing)
{
    ASSERT_TRUE(mKey->MakeBundle(mStick + "/zandor-app-1.6.1.zip", mDebs));
    ScriptStep(Ok("Setting up\n"));
    hmi->SetMessagePoster([this](NCycleMessage& message) {
        {
            const std::lock_guard<std::mutex> hold(mLock);
            mQuestions.push_back(message.text.GetValue());
        }
        message.SetState(NCycleMessage::STATE_ABORTED);
        throw NCycleStopException();
    });
    Ready("zandor-app-1.6.1.zip");
    EXPECT_NO_THROW(Press("INSTALL_USB"));
    EXPECT_EQ(Installed(), (std::vector<std::string>{"zandor-app-1.6.1.zip"}));
    EXPECT_EQ(Questions(), (std::vector<std::string>{"Software update complete, press OK to reboot"}));
    for (const Argv& call : mRunner->ScriptedCalls()) {
        EXPECT_NE(call, Argv{"/usr/bin/sync"});
        EXPECT_NE(call, kReboot);
    }
}

TEST_F(PageSoftwareUpdateTest, AnUnknownCommandIsClearedAndIgnored)
{
    Build();
    Press("start");
    EXPECT_EQ(page->Command.GetValue(), "");
    EXPECT_TRUE(mRunner->Calls().empty());
}

} // namespace
