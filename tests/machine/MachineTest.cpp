/*
 * Starts a whole NMachine in a scratch folder and checks what its constructor leaves behind:
 * parts, threads, file permissions, counters, language and the links between settings. A test
 * first writes the setup files it wants, because the constructor reads them, and then creates
 * mMachine. With Simulate() the axes are simulated; without it the real axis classes run against
 * the simulated board. The setup system, thread list, translator and tracer worker are shared by
 * the whole process, so the fixture takes them down in a fixed order after each test.
 */
#include "machine/NMachine.h"
#include "machine/NSystemOperations.h"
#include "params/NDynamicSetupSystem.h"
#include "params/NSetupSystem.h"
#include "tracer/CommonTrace.h"
#include "tracer/NAxisPart.h"
#include "tracer/NAxisPart_RevA.h"
#include "tracer/NAxisPart_Simulated.h"
#include "tracer/NMachineInitException.h"
#include "tracer/NPartCommand.h"
#include "tracer/NSimulatedBoard.h"
#include "tracer/SPILink.h"
#include "tracer/TraceInterface.h"
#include "utils/NLog.h"
#include "utils/NObserver.h"
#include "utils/NProcessState.h"
#include "utils/NThread.h"
#include "utils/NWTranslator.h"

#include "tests/machine/ArchiveTestHelpers.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace ArchiveTest;

namespace {

// The barcode reader runs on a thread of its own kind, joined with its part.
const char* const MACHINE_THREADS[] = {"NPartCommandProcessor", "NMachine", ".frame", "Simulator"};

// Takes the names from the process-wide list of NThread objects, so a thread made by other means
// does not appear.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (NThread* thread : NThread::GetThreadList()) {
        names.push_back(thread->GetName());
    }
    return names;
}

bool HasThread(const std::string& name)
{
    const std::vector<std::string> names = ThreadNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Builds a setup file with one group, led by the UTF-8 byte order mark. The elements go in as they
// are, so each should bring its own line end.
std::string SetupXml(const std::string& group, const std::string& elements)
{
    return "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n<" + group + ">\n" + elements + "</" + group + ">\n</root>\n";
}

// A working folder of its own; in real mode the tracer core talks to the simulated
// board. The setup system is shut down before the machine goes, so that nothing is
// saved from parameters on their way out.
class MachineTest : public testing::Test {
protected:
    // The machine is not made here, since each test must be able to write its setup files first.
    void SetUp() override
    {
        mRunner->SetOutput({"/usr/bin/sync"}, "");
        NCommandRunner::Install(mRunner);
        LendTheTracer();
    }
    // Gives the tracer its board link and its folder. Needed before each machine start, and again
    // after the tracer floor has been reset.
    void LendTheTracer()
    {
        SPI_InstallBoardLink(mBoard);
        gTraceFolderRoot = fs::current_path().string() + "/";
    }
    // Once the machine is gone, the tracer floor as a new start of the program finds it:
    // the worker the last start began ends, and the next start makes its own.
    void RestartTheTracer()
    {
        NProcessState::ResetFloor(NProcessState::TRACER);
        LendTheTracer();
    }
    void TearDown() override
    {
        NSetupSystem::ShutDown();
        // Does nothing when the test made no machine or has already let it go.
        mMachine.reset();
        // The tracer worker the machine started works in this test's folder: it stops
        // before the folder goes.
        NProcessState::ResetFloor(NProcessState::TRACER);
    }

    // Has to come before the machine is created, which reads the mode from this file. It writes
    // the whole file, so a test that needs further hardware settings writes its own instead.
    void Simulate()
    {
        WriteFile("setup/machine.xml",
                  SetupXml("hardware", "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"));
    }

    ZandorTest::ScratchDir mScratch;
    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();
    std::shared_ptr<NSimulatedBoard> mBoard = std::make_shared<NSimulatedBoard>();
    std::unique_ptr<NMachine> mMachine;
};

// Checks the state right after the constructor returns, without waiting: the start itself waits
// for the tracer, so the initialised flag is already up.
TEST_F(MachineTest, SimulatedStartCompletesWithSimulatedParts)
{
    Simulate();
    mMachine = std::make_unique<NMachine>();

    NMachineParts& parts = *mMachine->mMachineParts;
    EXPECT_TRUE(parts.mSimulationMode.GetValue());
    ASSERT_EQ(parts.GetParts().size(), 5u);
    EXPECT_NE(dynamic_cast<NAxisPart_Simulated*>(mMachine->GetCarraige()), nullptr);
    // The parts update thread is never resumed in simulation.
    EXPECT_TRUE(parts.mSuspended.load());
    EXPECT_TRUE(TraceInterface::GetInstance()->mSimulation);
    EXPECT_TRUE(TraceInterface::GetInstance()->mInitialisedFlag.load());
    // A cleared suspend flag means the thread has been resumed. Scheduler, frame database and both
    // setup systems run in simulation too, unlike the parts thread above.
    EXPECT_FALSE(mMachine->mScheduler->mSuspended.load());
    EXPECT_FALSE(mMachine->mFrameDatabase.mSuspended.load());
    EXPECT_FALSE(NSetupSystem::GetSetup()->mSuspended.load());
    EXPECT_EQ(NSetupSystem::GetSetup()->mSaveInterval.load(), 5u);
    EXPECT_FALSE(NDynamicSetupSystem::GetSetup()->mSuspended.load());
    EXPECT_EQ(NLog::mMinLogLevel.load(), 7);

    ASSERT_EQ(mMachine->mSpecialDiagnosticCommands.size(), 1u);
    // The map is keyed by the command pointer, and its one entry is the movement test of the
    // carriage axis with the value 0.
    EXPECT_EQ(mMachine->mSpecialDiagnosticCommands.begin()->first, mMachine->GetCarraige()->mMovementTest);
    EXPECT_EQ(mMachine->mSpecialDiagnosticCommands.begin()->second, 0);
    EXPECT_EQ(mMachine->mInactivityTimeout.GetValue(), 120);
    EXPECT_FALSE(mMachine->mInactivityStatus.GetValue());
}

TEST_F(MachineTest, TheStartClosesTheSettingsFolderAndTheAccessCodes)
{
    Simulate();
    WriteFile("setup/password.xml", "hashes");
    // Starts from open rights so that the change is visible: 0777 without the write bits of group
    // and others is 0755 for the folder, and the file gets 0644. After the start they must be 0700
    // and 0600.
    fs::permissions("setup", fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::permissions("setup/password.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read);
    mMachine = std::make_unique<NMachine>();
    // The mask keeps the nine read, write and execute bits, so a special bit on the folder cannot
    // upset the comparison.
    EXPECT_EQ(fs::status("setup").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status("setup/password.xml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// No machine.xml is written, so simulation stays off and the serial number keeps its default. The
// start then has to create the setup files itself.
TEST_F(MachineTest, RealStartOnTheSimulatedBoardWritesTheSetupFiles)
{
    mMachine = std::make_unique<NMachine>();

    NMachineParts& parts = *mMachine->mMachineParts;
    EXPECT_FALSE(parts.mSimulationMode.GetValue());
    EXPECT_EQ(parts.mSerialNumber.GetValue(), "0000");
    EXPECT_EQ(parts.mSoftwareVersion.GetValue(), "");
    EXPECT_NE(dynamic_cast<NAxisPart_RevA*>(mMachine->GetCarraige()), nullptr);
    EXPECT_FALSE(parts.mSuspended.load());
    EXPECT_FALSE(TraceInterface::GetInstance()->mSimulation);
    EXPECT_TRUE(TraceInterface::GetInstance()->mCoreReady.load());

    for (const char* file : {"machine.xml", "language.xml", "machine.counters.xml", "generic.counters.xml"}) {
        EXPECT_TRUE(fs::exists(std::string("setup/") + file)) << file;
    }
    EXPECT_NE(ReadFile("setup/machine.xml").find("SerialNumber"), std::string::npos);
    // The folder is fresh, so this start is the first one counted.
    EXPECT_EQ(mMachine->mCounters->mMachineCounters.GetCounter("software_start")->mCounter.GetValue(), 1);
    for (const char* name : MACHINE_THREADS) {
        EXPECT_TRUE(HasThread(name)) << name << " among " << testing::PrintToString(ThreadNames());
    }
}

TEST_F(MachineTest, EveryStartCountsAndTheLanguageComesFromItsFile)
{
    Simulate();
    WriteFile("setup/language.xml", SetupXml("language", "<current valid=\"yes\" empty=\"no\">2</current>\n"));
    mMachine = std::make_unique<NMachine>();
    EXPECT_EQ(mMachine->mLanguage->mCurrent.GetId(), 2);
    EXPECT_EQ(NUtils::NWTranslator::GetCurrentLanguage(), NUtils::NWTranslator::GERMAN);
    // Puts the count of 1 on disk, where the second start finds it and raises it to 2.
    NSetupSystem::Save(false);

    mMachine.reset();
    // Comes after the machine is gone and before the next one: the old worker ends, and the board
    // link and folder are set again for the new one.
    RestartTheTracer();
    mMachine = std::make_unique<NMachine>();
    EXPECT_EQ(mMachine->mCounters->mMachineCounters.GetCounter("software_start")->mCounter.GetValue(), 2);
}

TEST_F(MachineTest, WithoutALanguageFileTheLanguageIsEnglish)
{
    Simulate();
    // The current language belongs to the process, not to the machine. Setting French first proves
    // that English comes from the start and is not a leftover.
    NUtils::NWTranslator::SetCurrentLanguage(NUtils::NWTranslator::FRENCH);
    mMachine = std::make_unique<NMachine>();
    EXPECT_EQ(mMachine->mLanguage->mCurrent.GetId(), 0);
    EXPECT_EQ(NUtils::NWTranslator::GetCurrentLanguage(), NUtils::NWTranslator::ENGLISH);
}

TEST_F(MachineTest, TearDownJoinsEveryThreadTheMachineStarted)
{
    mMachine = std::make_unique<NMachine>();
    // The same order as in TearDown, which runs afterwards and shuts the setup system down a
    // second time.
    NSetupSystem::ShutDown();
    mMachine.reset();
    for (const char* name : MACHINE_THREADS) {
        EXPECT_FALSE(HasThread(name)) << name;
    }
}

TEST_F(MachineTest, TheInhibitReachesEveryPartCommand)
{
    Simulate();
    mMachine = std::make_unique<NMachine>();
    NPartCommand* test = mMachine->GetCarraige()->mMovementTest;
    // The change reaches the commands within SetValue, so the flags can be checked straight away.
    // An inhibited command also reports that it cannot be done.
    mMachine->mCommandsInhibit.SetValue(true);
    for (NPart* part : mMachine->mMachineParts->GetParts()) {
        for (NPartCommand* command : part->GetCommands()) {
            EXPECT_TRUE(command->mMachineInhibit.load());
            EXPECT_FALSE(command->mCanDo.GetValue());
        }
    }
    mMachine->mCommandsInhibit.SetValue(false);
    EXPECT_FALSE(test->mMachineInhibit.load());
}

TEST_F(MachineTest, ClearStopRequestClearsEveryCommandAndTheStopState)
{
    Simulate();
    mMachine = std::make_unique<NMachine>();
    NPartCommand* test = mMachine->GetCarraige()->mMovementTest;
    test->Stop(nullptr);
    // Set by hand, as no stop task runs in this test. The command's request and the state of the
    // parts are separate, and ClearStopRequest has to reset both.
    mMachine->mMachineParts->SetStopState(NMachineParts::STOP_COMPLETED);
    EXPECT_TRUE(test->IsStopRequested());

    mMachine->ClearStopRequest();

    EXPECT_FALSE(test->IsStopRequested());
    EXPECT_FALSE(test->mRunning.GetValue());
    EXPECT_EQ(mMachine->mMachineParts->GetStopState(), NMachineParts::NO_STOP);
}

// Needs no machine: the wait is a static function that gets the flag and the time limit from its
// caller.
TEST(MachineTracerWaitTest, AWorkerThatNeverGetsReadyEndsInAMachineInitError)
{
    std::atomic<bool> initialised{false};
    bool initError = false;
    std::string text;
    try {
        NMachine::WaitForTracer(initialised, std::chrono::milliseconds(250));
    } catch (const NMachineInitException& error) {
        initError = true;
        text = error.ToString();
    }
    EXPECT_TRUE(initError);
    // The message gives the limit in whole seconds, so 250 ms reads as 0 s.
    EXPECT_NE(text.find("The tracer did not get ready within 0 s."), std::string::npos) << text;

    initialised = true;
    // With the flag already up even a limit of zero must return without a throw, so the flag
    // counts before the time does.
    NMachine::WaitForTracer(initialised, std::chrono::milliseconds(0));
}

// Reads the order of the start from the console text that the constructor prints, then checks the
// order of the preference groups.
TEST_F(MachineTest, StartUpRunsInItsFixedOrder)
{
    Simulate();
    testing::internal::CaptureStdout();
    mMachine = std::make_unique<NMachine>();
    // Ends the capture before any check, so that messages of failed checks reach the real console.
    const std::string console = testing::internal::GetCapturedStdout();
    size_t at = 0;
    for (const char* step : {"CreateParts", "EventManager", "NPreferences", "add preferences to setup",
                             "Tool Store + Material Library", "Enable Setup System", "Resume DB Threads"}) {
        // The search begins at the place of the step before, so a step printed too early is not
        // found and fails the test.
        const size_t found = console.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " after " << at << " in\n" << console;
        at = found;
    }
    const std::vector<NUtils::NParamGroup*>& groups = mMachine->mPreferencesGroup.GetGroups();
    ASSERT_EQ(groups.size(), 7u);
    EXPECT_EQ(groups[0], mMachine->mPreferences.get());
    EXPECT_EQ(groups[2], mMachine->mPreferences->mCommPreferences.get());
    EXPECT_EQ(groups[6], mMachine->mPreferences->mVerificationPreferences.get());
}

TEST_F(MachineTest, WithoutProcessDataTheCountersWorkWithoutLibraries)
{
    Simulate();
    // A material without a name stops the load of the libraries.
    WriteFile("setup/materials.xml",
              "<?xml version=\"1.0\"?>\n<root><Material><dcs_lmattype>1</dcs_lmattype></Material></root>\n");
    mMachine = std::make_unique<NMachine>();
    // A failed load does not stop the start: the machine comes up, but the counters get no
    // libraries and hold no material counters.
    EXPECT_FALSE(mMachine->mProcessDataLoaded);
    EXPECT_EQ(mMachine->mCounters->mToolStore, nullptr);
    EXPECT_EQ(mMachine->mCounters->mMaterialLibrary, nullptr);
    EXPECT_TRUE(mMachine->mCounters->mMaterialCounters.GetCounters().empty());
}

TEST_F(MachineTest, LoadedProcessDataGiveTheCountersTheirLibraries)
{
    Simulate();
    // The defaults the instrument ships with.
    const fs::path shipped = fs::path(ZANDOR_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "defaults";
    // The copy lands in the working folder and has to be there before the machine starts, as the
    // libraries are loaded in its constructor.
    fs::copy(shipped, "defaults", fs::copy_options::recursive);
    mMachine = std::make_unique<NMachine>();

    ASSERT_TRUE(mMachine->mProcessDataLoaded);
    NCounters& counters = *mMachine->mCounters;
    EXPECT_EQ(counters.mToolStore, &mMachine->mProcessData.mToolStore);
    EXPECT_EQ(counters.mMaterialLibrary, &mMachine->mProcessData.mMaterialLibrary);
    // One counter for each material of the library.
    EXPECT_EQ(counters.mMaterialCounters.GetCounters().size(),
              mMachine->mProcessData.mMaterialLibrary.GetMaterials().size());
    EXPECT_TRUE(fs::exists("setup/materials.counters.xml"));

    struct Hints : NObserver {
        // The hint is a number carried in a pointer, so it is turned back into an integer and
        // never followed.
        void UpdateObserver(NObservable*, void* hint) override { mHints.push_back(reinterpret_cast<intptr_t>(hint)); }
        std::vector<intptr_t> mHints;
    } hints;
    counters.AddObserver(&hints);
    // Plays the part of the tool store reporting a change. The counters tell the sender by its
    // address and pass on a hint of their own, exactly once.
    counters.UpdateObserver(&mMachine->mProcessData.mToolStore, nullptr);
    EXPECT_EQ(hints.mHints, std::vector<intptr_t>{NCounters::HINT_TOOL_STORE});
    // The observer lives on this test's stack while the counters last until TearDown, so it has to
    // be taken off before the function ends.
    counters.RemoveObserver(&hints);
}

// The serial and Ethernet ports take the number at the start and again on each change. The USB
// port does not follow, so its value is noted beforehand and compared at the end.
TEST_F(MachineTest, EveryDcsPortCarryingTheSerialNumberFollowsItAtOnce)
{
    WriteFile("setup/machine.xml",
              SetupXml("hardware", "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                   "<SerialNumber valid=\"yes\" empty=\"no\">4711</SerialNumber>\n"));
    mMachine = std::make_unique<NMachine>();
    NCommPreferences& comm = *mMachine->mPreferences->mCommPreferences;
    const std::string usb = comm.mUsbSerial.mSerialNumber.GetValue();
    EXPECT_EQ(comm.mSerial.mSerialNumber.GetValue(), "4711");
    EXPECT_EQ(comm.mEthernet.mSerialNumber.GetValue(), "4711");

    mMachine->mMachineParts->mSerialNumber.SetValue("0815");
    EXPECT_EQ(comm.mSerial.mSerialNumber.GetValue(), "0815");
    EXPECT_EQ(comm.mEthernet.mSerialNumber.GetValue(), "0815");
    EXPECT_EQ(comm.mUsbSerial.mSerialNumber.GetValue(), usb);
}

TEST_F(MachineTest, SystemOperationsNameTheirBackupsAfterTheMachine)
{
    Simulate();
    mMachine = std::make_unique<NMachine>();
    mMachine->mMachineParts->mSerialNumber.SetValue("0042");
    NSystemOperations operations(mMachine.get());
    // Takes out the pause after closing the archive, so the test does not wait for it.
    operations.mBackup.mPauseAfterClose = std::chrono::milliseconds(0);
    operations.mBackup.Execute(0, "./backups/", "", nullptr);
    // A reverse search limited to position 0 matches only at the start, so this tests the prefix;
    // the rest of the name is left open.
    EXPECT_EQ(operations.mBackup.GetArchiveName().rfind("./backups/ZDR_0042_", 0), 0u);
    EXPECT_TRUE(fs::exists(operations.mBackup.GetArchiveName()));
    EXPECT_EQ(operations.mMachine, mMachine.get());
}

} // namespace
