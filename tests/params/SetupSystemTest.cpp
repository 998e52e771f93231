#include "SetupTestSupport.h"

#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NSetupFile.h"
#include "params/NSetupSaveReport.h"
#include "params/NSetupSystem.h"
#include "params/NStringParam.h"
#include "utils/NManualTickClock.h"
#include "utils/NScriptedCommandRunner.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The setup system is one per process and ShutDown is final: every TEST here runs as
// its own process (gtest_discover_tests), as the machine runs one start-up per process.

using SetupTest::BOM;
using SetupTest::ReadAll;
using SetupTest::WaitFor;

namespace {

using ZandorTest::Occurrences;

const std::vector<std::string> SYNC = {"/usr/bin/sync"};

ino_t Inode(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

void CopyFixture(const std::string& name)
{
    std::filesystem::copy_file(ZandorTest::DataPath("setup/" + name), "setup/" + name);
}

// The settings of a small machine: parameters by address in two files, and one named
// group, registered and loaded as the settings classes do it.
class NSetupSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runner->SetOutput(SYNC, "");
        NCommandRunner::Install(runner);
        NTickClock::Install(clock);
        std::filesystem::create_directory("setup");
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";

        simulate.Init(false, "Simulate");
        speed.Init(100, 0, 1000, "Speed");
        offset.Init(0.5, -1.0, 1.0, "Offset");
        baud.Init(9600, 0, 115200, "Baud");
        host.Init("localhost", "Host");
        language.Init("en", "Language");
        brightness.Init(50, 0, 100, "Brightness");
        preferences.Add(&language);
        display.Add(&brightness);
    }

    // The parameters die with the test: the thread must be done with them first.
    void TearDown() override { NSetupSystem::ShutDown(); }

    void Register()
    {
        NSetupSystem::Add(&machineRoot, &simulate);
        NSetupSystem::Add(&hardware, &speed);
        NSetupSystem::Add(&hardware, &offset);
        NSetupSystem::Add(&serial, &baud);
        NSetupSystem::Add(&ethernet, &host);
        for (NSetupAddress* address : {&machineRoot, &hardware, &serial, &ethernet}) {
            NSetupSystem::Load(address);
        }
        NSetupSystem::AddParamGroup("preferences.xml", &preferences);
        NSetupSystem::LoadParamGroup("preferences.xml");
    }

    // Resumes the thread at a 5 s interval and lets it finish one pass, after which it
    // waits for a deadline 5 s after the clock's present reading. The clock moves only
    // once the thread has fixed a deadline, so each move means exactly one pass.
    void StartSaving()
    {
        NSetupSystem* setup = NSetupSystem::GetSetup();
        setup->mSaveInterval = 5;
        const uint64_t waits = setup->CountDeadlineWaits();
        setup->Resume();
        ASSERT_TRUE(WaitFor([&] { return setup->CountDeadlineWaits() == waits + 1; }, 10000));
        const int before = runner->CountCalls(SYNC);
        clock->AdvanceMs(5000);
        ASSERT_TRUE(WaitFor([&] { return setup->CountDeadlineWaits() == waits + 2; }, 10000));
        ASSERT_EQ(runner->CountCalls(SYNC), before + 1);
    }
    // Waits until the pass that the last move of the clock started has ended.
    bool PassEnded(uint64_t waitsBefore)
    {
        return WaitFor([&] { return NSetupSystem::GetSetup()->CountDeadlineWaits() > waitsBefore; }, 10000);
    }

    SetupTest::Scratch scratch;
    std::shared_ptr<NScriptedCommandRunner> runner = std::make_shared<NScriptedCommandRunner>();
    std::shared_ptr<NManualTickClock> clock = std::make_shared<NManualTickClock>();

    NSetupAddress machineRoot{"machine.xml:/"};
    NSetupAddress hardware{"machine.xml:/hardware/"};
    NSetupAddress serial{"commPreferences.xml:/Serial/"};
    NSetupAddress ethernet{"commPreferences.xml:/Ethernet/"};
    NBoolParam simulate;
    NIntParam speed;
    NDoubleParam offset;
    NIntParam baud;
    NStringParam host;
    NUtils::NParamGroup preferences{"root"};
    NUtils::NParamGroup display{"Display", &preferences};
    NStringParam language;
    NIntParam brightness;
};

const std::string MACHINE_AFTER_CHANGE =
    BOM +
    "<?xml version=\"1.0\"?>\n"
    "<root>\n"
    "\t<Simulate valid=\"yes\" empty=\"no\">true</Simulate>\n"
    "\t<hardware>\n"
    "\t\t<Speed valid=\"yes\" empty=\"no\" min=\"0\" max=\"1000\">300</Speed>\n"
    "\t\t<Offset valid=\"yes\" empty=\"no\" min=\"-1.000000\" max=\"1.000000\">-0.250000</Offset>\n"
    "\t</hardware>\n"
    "</root>\n";

TEST_F(NSetupSystemTest, LoadsParametersByAddressAndByNamedGroup)
{
    for (const char* name : {"machine.xml", "commPreferences.xml", "preferences.xml"}) {
        CopyFixture(name);
    }

    Register();

    EXPECT_TRUE(simulate.GetValue());
    EXPECT_EQ(speed.GetValue(), 250);
    EXPECT_DOUBLE_EQ(offset.GetValue(), -0.25);
    EXPECT_EQ(baud.GetValue(), 19200);
    EXPECT_EQ(host.GetValue(), "lab-host");
    EXPECT_EQ(language.GetValue(), "fr");
    EXPECT_EQ(brightness.GetValue(), 80);

    // Both addresses of commPreferences.xml share one file with two folders, in
    // order of first use; a second Add of a parameter lists it once.
    NSetupSystem::Add(&serial, &baud);
    NSetupFile* comm = NSetupSystem::GetFile("commPreferences.xml");
    ASSERT_EQ(comm->mGroups.size(), 2U);
    EXPECT_EQ(comm->mGroups[0]->GetName(), "Serial");
    EXPECT_EQ(comm->mGroups[1]->GetName(), "Ethernet");
    EXPECT_EQ(NSetupSystem::GetGroup(comm, &serial)->mParams.size(), 1U);
}

TEST_F(NSetupSystemTest, MissingFilesKeepTheDefaultsAndTheFullSaveCreatesThem)
{
    Register();
    EXPECT_EQ(speed.GetValue(), 100);
    EXPECT_EQ(host.GetValue(), "localhost");

    NSetupSystem::Save(false);
    NSetupSystem::SaveParamGroups();

    for (const char* name : {"machine.xml", "commPreferences.xml", "preferences.xml"}) {
        EXPECT_TRUE(std::filesystem::exists(std::string("setup/") + name)) << name;
    }
    EXPECT_EQ(runner->CountCalls(SYNC), 1);
}

// An interrupted earlier save can leave a longer temporary file behind: the next save
// must not keep its tail.
TEST_F(NSetupSystemTest, ASaveOverALongerLeftoverTemporaryLeavesExactlyTheNewFile)
{
    Register();
    NSetupSystem::Save(false);
    const std::string saved = ReadAll("setup/machine.xml");
    ASSERT_FALSE(saved.empty());
    SetupTest::WriteAll("setup/machine.xml.tmp", saved + std::string(4096, 'x'));

    speed.SetValue(300);
    NSetupSystem::Save(false);

    std::string expected = saved;
    expected.replace(expected.find(">100<"), 5, ">300<");
    EXPECT_EQ(ReadAll("setup/machine.xml"), expected);
    EXPECT_FALSE(std::filesystem::exists("setup/machine.xml.tmp"));
}

TEST_F(NSetupSystemTest, OneChangeRewritesOnlyItsFileAfterTheInterval)
{
    for (const char* name : {"machine.xml", "commPreferences.xml", "preferences.xml"}) {
        CopyFixture(name);
    }
    Register();
    NSetupSystem::Save(false);
    StartSaving();
    const ino_t machineBefore = Inode("setup/machine.xml");
    const ino_t commBefore = Inode("setup/commPreferences.xml");
    const ino_t preferencesBefore = Inode("setup/preferences.xml");
    const int syncBefore = runner->CountCalls(SYNC);
    const uint64_t waits = NSetupSystem::GetSetup()->CountDeadlineWaits();

    // The deadline is 5 s after the present reading: 10 ms short of it the thread,
    // once it has looked at the moved tick, must not save.
    speed.SetValue(300);
    clock->AdvanceMs(4990);
    const int64_t moved = NThread::GetTickMs();
    ASSERT_TRUE(WaitFor([&] { return NSetupSystem::GetSetup()->LastDeadlineLookMs() == moved; }, 10000));
    EXPECT_EQ(Inode("setup/machine.xml"), machineBefore) << "saved before the interval";
    EXPECT_EQ(NSetupSystem::GetSetup()->CountDeadlineWaits(), waits);

    clock->AdvanceMs(10);
    ASSERT_TRUE(PassEnded(waits));

    EXPECT_EQ(ReadAll("setup/machine.xml"), MACHINE_AFTER_CHANGE);
    EXPECT_EQ(Inode("setup/commPreferences.xml"), commBefore);
    EXPECT_EQ(Inode("setup/preferences.xml"), preferencesBefore);
    EXPECT_FALSE(std::filesystem::exists("setup/machine.xml.tmp"));
    EXPECT_TRUE(WaitFor([&] { return runner->CountCalls(SYNC) == syncBefore + 1; }));
}

TEST_F(NSetupSystemTest, APassWithoutChangesWritesNothingButSyncs)
{
    Register();
    NSetupSystem::Save(false);
    NSetupSystem::SaveParamGroups();
    const ino_t machineBefore = Inode("setup/machine.xml");
    const ino_t preferencesBefore = Inode("setup/preferences.xml");

    NSetupSystem::Save(true);
    NSetupSystem::SaveParamGroups();

    EXPECT_EQ(Inode("setup/machine.xml"), machineBefore);
    EXPECT_EQ(Inode("setup/preferences.xml"), preferencesBefore);
    EXPECT_EQ(runner->CountCalls(SYNC), 2);

    // A named group whose file went missing is written again, changed or not.
    std::filesystem::remove("setup/preferences.xml");
    NSetupSystem::SaveParamGroups();
    EXPECT_TRUE(std::filesystem::exists("setup/preferences.xml"));
}

TEST_F(NSetupSystemTest, AnIntervalSetToZeroDuringTheWaitSavesAtOnce)
{
    Register();
    NSetupSystem::Save(false);
    StartSaving();
    const ino_t before = Inode("setup/commPreferences.xml");

    host.SetValue("other-host");
    NSetupSystem::GetSetup()->mSaveInterval = 0;

    EXPECT_TRUE(WaitFor([&] { return Inode("setup/commPreferences.xml") != before; }));
    EXPECT_NE(ReadAll("setup/commPreferences.xml").find(">other-host</Host>"), std::string::npos);
}

TEST_F(NSetupSystemTest, WithoutAnIntervalNothingIsSavedPeriodically)
{
    Register();
    NSetupSystem::Save(false);
    const int syncBefore = runner->CountCalls(SYNC);
    NSetupSystem::GetSetup()->Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    speed.SetValue(1);
    clock->AdvanceMs(60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runner->CountCalls(SYNC), syncBefore);
    EXPECT_EQ(ReadAll("setup/machine.xml").find(">1</Speed>"), std::string::npos);

    // The interval is read again after each idle pass of 10 s.
    NSetupSystem::GetSetup()->mSaveInterval = 5;
    ASSERT_TRUE(WaitFor(
        [&] {
            clock->AdvanceMs(5000);
            return WaitFor([&] { return runner->CountCalls(SYNC) > syncBefore; }, 300);
        },
        10000));
    EXPECT_TRUE(WaitFor([&] { return ReadAll("setup/machine.xml").find(">1</Speed>") != std::string::npos; }));
}

// The reset between tests wakes a saver that waits for its next deadline rather than
// waiting with it.
TEST_F(NSetupSystemTest, AResetEndsASaverThatWaitsForItsDeadline)
{
    NSetupSystem* setup = NSetupSystem::GetSetup();
    setup->mSaveInterval = 5;
    setup->Resume();
    ASSERT_TRUE(WaitFor([&] { return setup->CountDeadlineWaits() == 1; }, 10000));

    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread reset([done] {
        NSetupSystem::ResetInstance();
        done->store(true);
    });
    const bool returned = WaitFor([&] { return done->load(); }, 10000);
    EXPECT_TRUE(returned) << "the reset waits for the saver's deadline";
    if (!returned) {
        clock->AdvanceMs(5000);
    }
    reset.join();
}

TEST_F(NSetupSystemTest, ShutDownSavesWhatIsPendingAndThenNothingMore)
{
    Register();
    NSetupSystem::Save(false);
    StartSaving();

    speed.SetValue(321);
    brightness.SetValue(11);
    NSetupSystem::ShutDown();

    EXPECT_NE(ReadAll("setup/machine.xml").find(">321</Speed>"), std::string::npos);
    EXPECT_NE(ReadAll("setup/preferences.xml").find(">11</Brightness>"), std::string::npos);
    EXPECT_TRUE(WaitFor([] { return NSetupSystem::GetSetup()->HasEnded(); }));
    EXPECT_TRUE(NSetupSystem::IsShutDown());

    const std::string machine = ReadAll("setup/machine.xml");
    const std::string prefs = ReadAll("setup/preferences.xml");
    speed.SetValue(999);
    brightness.SetValue(99);
    NSetupSystem::Save(false);
    NSetupSystem::SaveParamGroups();
    clock->AdvanceMs(60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    EXPECT_EQ(ReadAll("setup/machine.xml"), machine);
    EXPECT_EQ(ReadAll("setup/preferences.xml"), prefs);
}

TEST_F(NSetupSystemTest, NamedGroupKeysStopAtTheColon)
{
    std::filesystem::copy_file(ZandorTest::DataPath("setup/preferences.xml"), "setup/x.xml");
    NSetupSystem::AddParamGroup("x.xml:/a/", &preferences);
    NSetupSystem::LoadParamGroup("x.xml:/a/");
    EXPECT_EQ(brightness.GetValue(), 80);

    // Removal takes the key as it is: the text with its folder part removes nothing.
    NSetupSystem::RemoveParamGroup("x.xml:/a/");
    std::filesystem::remove("setup/x.xml");
    NSetupSystem::SaveParamGroups();
    EXPECT_TRUE(std::filesystem::exists("setup/x.xml"));

    NSetupSystem::RemoveParamGroup("x.xml");
    std::filesystem::remove("setup/x.xml");
    NSetupSystem::SaveParamGroups();
    EXPECT_FALSE(std::filesystem::exists("setup/x.xml"));

    NSetupSystem::LoadParamGroup("unknown.xml");
    EXPECT_TRUE(SetupTest::LogHas("No group is registered for setup file unknown.xml"));
}

TEST_F(NSetupSystemTest, AFailedGroupWriteIsTriedAgain)
{
    Register();
    NSetupSystem::SaveParamGroups();
    const std::string before = ReadAll("setup/preferences.xml");
    std::filesystem::create_directory("setup/preferences.xml.tmp");

    brightness.SetValue(12);
    NSetupSystem::SaveParamGroups();
    EXPECT_EQ(ReadAll("setup/preferences.xml"), before);
    EXPECT_TRUE(preferences.GetChangedFlag());
    EXPECT_TRUE(SetupTest::LogHas("Unable to write setup file ./setup/preferences.xml"));

    std::filesystem::remove("setup/preferences.xml.tmp");
    NSetupSystem::SaveParamGroups();
    EXPECT_NE(ReadAll("setup/preferences.xml").find(">12</Brightness>"), std::string::npos);
    EXPECT_FALSE(preferences.GetChangedFlag());
}

TEST_F(NSetupSystemTest, ACorruptFileIsLoggedAndKeptBeforeTheSaveReplacesIt)
{
    SetupTest::WriteAll("setup/machine.xml", "\x01\x02 not a settings file");

    Register();
    EXPECT_EQ(speed.GetValue(), 100);
    NSetupSystem::Save(false);

    EXPECT_TRUE(SetupTest::LogHas("Setup file ./setup/machine.xml cannot be read as XML"));
    EXPECT_EQ(ReadAll("setup/machine.xml.bad"), "\x01\x02 not a settings file");
    EXPECT_NE(ReadAll("setup/machine.xml").find(">100</Speed>"), std::string::npos);
}

// A folder where a temporary file has to go, or a link there, makes every write of
// that file fail, pass after pass, each with its own reason.
TEST_F(NSetupSystemTest, AFailedSaveIsToldOncePerReasonAndItsEndInALine)
{
    Register();
    NSetupSystem::Save(false);
    NSetupSystem::SaveParamGroups();
    NSetupSaveReport& report = NSetupSaveReport::Get();
    ASSERT_TRUE(report.GetState().mReason.empty());
    const uint64_t told = report.GetState().mTold;

    std::filesystem::create_directory("setup/preferences.xml.tmp");
    for (int pass = 0; pass < 3; ++pass) {
        brightness.SetValue(20 + pass);
        NSetupSystem::SaveParamGroups();
    }
    NSetupSaveReport::State failing = report.GetState();
    EXPECT_EQ(failing.mReason, "Is a directory");
    EXPECT_EQ(failing.mTold, told + 1) << "one reason, told once";
    EXPECT_TRUE(SetupTest::LogHas("Settings cannot be saved: Is a directory"));

    // Another file fails for another reason: told as well, once.
    std::filesystem::create_symlink("elsewhere.xml", "setup/machine.xml.tmp");
    for (int pass = 0; pass < 2; ++pass) {
        speed.SetValue(200 + pass);
        NSetupSystem::Save(true);
        NSetupSystem::SaveParamGroups();
    }
    failing = report.GetState();
    EXPECT_EQ(failing.mReason, "Too many levels of symbolic links");
    EXPECT_EQ(failing.mTold, told + 2);
    EXPECT_TRUE(SetupTest::LogHas("Settings cannot be saved: Too many levels of symbolic links"));

    // One file is written again, the other still fails: nothing new to tell.
    std::filesystem::remove("setup/preferences.xml.tmp");
    NSetupSystem::SaveParamGroups();
    NSetupSystem::Save(true);
    EXPECT_EQ(report.GetState().mTold, told + 2);
    EXPECT_EQ(report.GetState().mReason, "Too many levels of symbolic links");

    std::filesystem::remove("setup/machine.xml.tmp");
    NSetupSystem::Save(true);
    EXPECT_TRUE(report.GetState().mReason.empty());
    EXPECT_EQ(report.GetState().mTold, told + 3);
    EXPECT_TRUE(SetupTest::LogHas("Settings are saved again."));
    EXPECT_NE(ReadAll("setup/machine.xml").find(">201</Speed>"), std::string::npos);
    EXPECT_NE(ReadAll("setup/preferences.xml").find(">22</Brightness>"), std::string::npos);

    const std::string log = SetupTest::SysLog();
    EXPECT_EQ(Occurrences(log, "Settings cannot be saved: Is a directory"), 1u);
    EXPECT_EQ(Occurrences(log, "Settings cannot be saved: Too many levels of symbolic links"), 1u);
    EXPECT_EQ(Occurrences(log, "Settings are saved again."), 1u);
}

// At the end nothing is tried again: each file whose change is lost is named with its
// reason, and its owner going afterwards is no sign that it was saved.
TEST_F(NSetupSystemTest, AnEndWithUnsavedSettingsNamesEachFileThatLostItsChange)
{
    Register();
    NSetupSystem::Save(false);
    NSetupSystem::SaveParamGroups();
    NSetupSaveReport& report = NSetupSaveReport::Get();
    std::filesystem::create_directory("setup/preferences.xml.tmp");
    brightness.SetValue(42);
    NSetupSystem::SaveParamGroups();
    ASSERT_EQ(report.GetState().mReason, "Is a directory");

    testing::internal::CaptureStdout();
    const std::map<std::string, std::string> lost = report.TellUnsavedAtEnd();
    NSetupSystem::RemoveParamGroup("preferences.xml");
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(lost, (std::map<std::string, std::string>{{"./setup/preferences.xml", "Is a directory"}}));
    const std::string line = "Settings not saved, their change is lost: ./setup/preferences.xml (Is a directory)";
    EXPECT_NE(console.find(line), std::string::npos) << console;
    EXPECT_TRUE(SetupTest::LogHas(line));
    EXPECT_EQ(console.find("Settings are saved again."), std::string::npos) << console;
    EXPECT_EQ(Occurrences(SetupTest::SysLog(), "Settings are saved again."), 0u);
}

} // namespace
