#include "app/SystemZDR.h"
#include "app/ZandorMain.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "hmi/ParamToHmiBroker.h"
#include "libhmi/connector/KervantaServiceException.h"
#include "libhmi/connector/KervantaServiceSettings.h"
#include "params/NDynamicSetupFile.h"
#include "params/NDynamicSetupSystem.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "tests/app/ZandorChild.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/WaitUntil.h"
#include "tracer/CommonTrace.h"
#include "tracer/NSimulatedBoard.h"
#include "tracer/SPILink.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NManualTickClock.h"
#include "utils/NProcessState.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <execinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ZandorTest::ReadFile;
using ZandorTest::WriteFile;

ZandorMain::CommandLine Read(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    testing::internal::CaptureStdout();
    const ZandorMain::CommandLine line = ZandorMain::ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    return line;
}

class StartupStages : public testing::Test {
protected:
    ZandorTest::ScratchDir mScratch;
};

} // namespace

TEST(CommandLine, ConsoleAnywhereTheOtherModesOnlyFirst)
{
    struct Case {
        std::vector<std::string> mArguments;
        bool mConsole, mCommand, mExport;
    };
    const std::vector<Case> cases = {
        {{"Zandor"}, false, false, false},
        {{"Zandor", "--cmd"}, false, true, false},
        {{"Zandor", "--xliff"}, false, false, true},
        {{"Zandor", "x", "--cmd"}, false, false, false},
        {{"Zandor", "x", "--xliff"}, false, false, false},
        {{"Zandor", "--cmd", "CONSOLE"}, true, true, false},
        {{"CONSOLE"}, true, false, false},
        {{"Zandor", "console"}, false, false, false},
    };
    for (const Case& c : cases) {
        const ZandorMain::CommandLine line = Read(c.mArguments);
        SCOPED_TRACE(c.mArguments.back());
        EXPECT_EQ(line.mConsole, c.mConsole);
        EXPECT_EQ(line.mCommand, c.mCommand);
        EXPECT_EQ(line.mExport, c.mExport);
    }
}

TEST_F(StartupStages, TheCounterCountsUnconfirmedStarts)
{
    struct Case {
        const char* mStored; // null: no file
        const char* mWritten;
    };
    const std::vector<Case> cases = {{nullptr, "0"}, {"0", "1"}, {"2", "3"}, {"abc", "1"}, {"", "1"}, {"2x", "3"}};
    fs::create_directories("setup");
    for (const Case& c : cases) {
        std::remove(ZandorMain::STARTUP_COUNTER_FILE);
        if (c.mStored != nullptr) {
            WriteFile("logs/StartupLog.log", c.mStored);
        }
        testing::internal::CaptureStdout();
        ZandorMain::GuardCrashLoop();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ReadFile("logs/StartupLog.log"), c.mWritten);
        EXPECT_NE(printed.find(std::string("Startup Count with Error = ") + c.mWritten), std::string::npos);
    }
    EXPECT_FALSE(fs::exists("setup_Error"));
}

TEST_F(StartupStages, TheFifthUnconfirmedStartKeepsOnlyTheMachineFile)
{
    WriteFile("setup/machine.xml", "machine one");
    WriteFile("setup/preferences.xml", "preferences one");
    WriteFile("logs/StartupLog.log", "3");
    testing::internal::CaptureStdout();
    const ZandorMain::CrashLoopGuard guard = ZandorMain::GuardCrashLoop();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(guard.mCount, 4);
    EXPECT_EQ(guard.mRecovery.mOutcome, ZandorMain::SetupRecovery::RESTORED);
    EXPECT_EQ(guard.mRecovery.mDetail, "setup_Error");

    EXPECT_EQ(ReadFile("setup_Error/preferences.xml"), "preferences one");
    EXPECT_EQ(ReadFile("setup_Error/machine.xml"), "machine one");
    EXPECT_EQ(ReadFile("setup/machine.xml"), "machine one");
    EXPECT_FALSE(fs::exists("setup/preferences.xml"));
    EXPECT_NE(printed.find("setup was moved to setup_Error"), std::string::npos) << printed;
}

TEST_F(StartupStages, ASecondRecoveryKeepsBothEarlierCopies)
{
    WriteFile("setup/machine.xml", "machine one");
    WriteFile("setup/preferences.xml", "preferences one");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZandorMain::RecoverSetup().mDetail, "setup_Error");
    testing::internal::GetCapturedStdout();

    WriteFile("setup/machine.xml", "machine two");
    WriteFile("setup/preferences.xml", "preferences two");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZandorMain::RecoverSetup().mDetail, "setup_Error_2");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(ReadFile("setup_Error/preferences.xml"), "preferences one");
    EXPECT_EQ(ReadFile("setup_Error_2/preferences.xml"), "preferences two");
    EXPECT_EQ(ReadFile("setup/machine.xml"), "machine two");
    EXPECT_FALSE(fs::exists("setup/preferences.xml"));
    EXPECT_NE(printed.find("setup_Error_2"), std::string::npos);
}

TEST_F(StartupStages, ASetupThatCannotBeMovedIsNotReportedAsRecovered)
{
    // No setup folder at all; then a crash loop's count with a setup that cannot move.
    testing::internal::CaptureStdout();
    const ZandorMain::SetupRecovery recovery = ZandorMain::RecoverSetup();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(recovery.mOutcome, ZandorMain::SetupRecovery::FAILED);
    EXPECT_NE(recovery.mDetail.find("could not be moved to setup_Error"), std::string::npos) << recovery.mDetail;
    EXPECT_NE(printed.find("could not be moved"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists("setup_Error"));

    WriteFile("logs/StartupLog.log", "7");
    testing::internal::CaptureStdout();
    const ZandorMain::CrashLoopGuard guard = ZandorMain::GuardCrashLoop();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(guard.mCount, 8);
    EXPECT_EQ(guard.mRecovery.mOutcome, ZandorMain::SetupRecovery::FAILED);
}

TEST_F(StartupStages, TheFirstSetupSetAsideStaysAndOfTheLaterOnesTheNewest)
{
    // Earlier copies, one with a gap in the numbers, and a folder that only looks alike.
    for (const char* earlier : {"setup_Error", "setup_Error_2", "setup_Error_4"}) {
        WriteFile(std::string(earlier) + "/preferences.xml", earlier);
    }
    WriteFile("setup_Error_old/keep.xml", "not a recovery's");
    WriteFile("setup/preferences.xml", "newest");
    testing::internal::CaptureStdout();
    const ZandorMain::SetupRecovery recovery = ZandorMain::RecoverSetup();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(recovery.mDetail, "setup_Error_5") << "after every earlier one, never in a gap";
    EXPECT_EQ(ReadFile("setup_Error/preferences.xml"), "setup_Error") << "the operator's settings";
    EXPECT_FALSE(fs::exists("setup_Error_2"));
    EXPECT_EQ(ReadFile("setup_Error_4/preferences.xml"), "setup_Error_4");
    EXPECT_EQ(ReadFile("setup_Error_5/preferences.xml"), "newest");
    EXPECT_TRUE(fs::exists("setup_Error_old/keep.xml"));
    EXPECT_NE(printed.find("older setup copy setup_Error_2 was removed"), std::string::npos) << printed;

    // Without the first one, the oldest left is the one that holds the operator's settings.
    fs::remove_all("setup_Error");
    WriteFile("setup/preferences.xml", "newer still");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZandorMain::RecoverSetup().mDetail, "setup_Error_6");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists("setup_Error_4"));
    EXPECT_TRUE(fs::exists("setup_Error_5"));
    EXPECT_TRUE(fs::exists("setup_Error_6"));
}

// After a recovery every start that is not confirmed sets aside a setup of defaults:
// the copy that holds the operator's settings outlives them all, and the copies stay few.
TEST_F(StartupStages, RepeatedUnconfirmedStartsAfterARecoveryNeverRemoveTheFirstCopy)
{
    WriteFile("setup/machine.xml", "machine");
    WriteFile("setup/preferences.xml", "the operator's");
    WriteFile("logs/StartupLog.log", "3");
    for (int start = 0; start < 8; ++start) {
        testing::internal::CaptureStdout();
        const ZandorMain::CrashLoopGuard guard = ZandorMain::GuardCrashLoop();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(guard.mRecovery.mOutcome, ZandorMain::SetupRecovery::RESTORED) << guard.mRecovery.mDetail;
        // The machine rebuilds the rest from its defaults.
        WriteFile("setup/preferences.xml", "defaults of start " + std::to_string(start));
    }
    EXPECT_EQ(ReadFile("setup_Error/preferences.xml"), "the operator's");
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("setup_Error", 0) == 0) {
            kept.push_back(name);
        }
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"setup_Error", "setup_Error_7", "setup_Error_8"}));
    EXPECT_EQ(ReadFile("setup_Error_8/preferences.xml"), "defaults of start 6");
}

// A stop signal ends the start in its order: it counts as no failed start, and what
// the start-up state did about the count stays done.
TEST_F(StartupStages, AnOrderlyStopTakesBackTheStartsCount)
{
    struct Case {
        const char* mStored; // null: no file
        bool mConfirmed;     // the start-up state removed the counter before the stop
        const char* mAfter;  // null: no file
    };
    const std::vector<Case> cases = {
        {nullptr, false, nullptr}, {"0", false, "0"}, {"2", false, "2"},
        {"abc", false, "0"},       {"2", true, nullptr}, {nullptr, true, nullptr},
    };
    fs::create_directories("setup");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mStored != nullptr ? c.mStored : "(none)") + (c.mConfirmed ? " confirmed" : ""));
        std::remove(ZandorMain::STARTUP_COUNTER_FILE);
        if (c.mStored != nullptr) {
            WriteFile("logs/StartupLog.log", c.mStored);
        }
        testing::internal::CaptureStdout();
        const ZandorMain::CrashLoopGuard guard = ZandorMain::GuardCrashLoop();
        if (c.mConfirmed) {
            std::remove(ZandorMain::STARTUP_COUNTER_FILE);
        }
        ZandorMain::TakeBackCount(guard);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fs::exists("logs/StartupLog.log"), c.mAfter != nullptr);
        if (c.mAfter != nullptr) {
            EXPECT_EQ(ReadFile("logs/StartupLog.log"), c.mAfter);
        }
    }
}

TEST_F(StartupStages, OlderRecordsMoveIntoANewSetupFolder)
{
    const std::string setup(192, '\x5A');
    const std::string constants(96, '\x00');
    WriteFile("old/Setup.dat", setup);
    WriteFile("old/Constants.dat", constants);
    ASSERT_FALSE(fs::exists("setup"));

    testing::internal::CaptureStdout();
    EXPECT_EQ(ZandorMain::MoveOldSetupRecords("old"), ZandorMain::MoveResult::MOVED);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile("setup/Setup.dat"), setup);
    EXPECT_EQ(ReadFile("setup/Constants.dat"), constants);
    EXPECT_FALSE(fs::exists("old/Setup.dat"));
    EXPECT_FALSE(fs::exists("old/Constants.dat"));

    EXPECT_EQ(ZandorMain::MoveOldSetupRecords("old/"), ZandorMain::MoveResult::NOTHING_TO_MOVE);
}

TEST_F(StartupStages, OlderRecordsMoveAcrossFilesystems)
{
    // The older folder lives on another filesystem than the install folder, where a
    // rename cannot carry a file over.
    const fs::path shared = "/dev/shm";
    std::error_code error;
    if (!fs::is_directory(shared, error) || ::access(shared.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no /dev/shm to stand for another filesystem";
    }
    const fs::path old = shared / ("zandor-old-" + std::to_string(::getpid()));
    WriteFile((old / "Setup.dat").string(), std::string(192, '\x33'));

    testing::internal::CaptureStdout();
    const ZandorMain::MoveResult result = ZandorMain::MoveOldSetupRecords(old.string());
    testing::internal::GetCapturedStdout();
    const bool kept = fs::exists(old / "Setup.dat");
    fs::remove_all(old, error);
    EXPECT_EQ(result, ZandorMain::MoveResult::MOVED);
    EXPECT_EQ(ReadFile("setup/Setup.dat"), std::string(192, '\x33'));
    EXPECT_FALSE(kept);
}

// An earlier start copied the records but could not remove the old ones; the tracer has
// written its records since. The old ones must not take their place again.
TEST_F(StartupStages, OlderRecordsLeftBehindNeverReplaceTheRecordsWrittenSince)
{
    WriteFile("old/Setup.dat", "setup as it was moved");
    WriteFile("old/Constants.dat", "constants as they were moved");
    fs::create_directories("setup");
    WriteFile("setup/Setup.dat", "setup calibrated since");
    WriteFile("setup/Constants.dat", "constants calibrated since");
    const fs::file_time_type moved = fs::last_write_time("setup/Setup.dat") - std::chrono::hours(1);
    fs::last_write_time("old/Setup.dat", moved);
    fs::last_write_time("old/Constants.dat", moved);

    testing::internal::CaptureStdout();
    EXPECT_EQ(ZandorMain::MoveOldSetupRecords("old"), ZandorMain::MoveResult::MOVED);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile("setup/Setup.dat"), "setup calibrated since");
    EXPECT_EQ(ReadFile("setup/Constants.dat"), "constants calibrated since");
    EXPECT_FALSE(fs::exists("old/Setup.dat"));
    EXPECT_FALSE(fs::exists("old/Constants.dat"));

    // Records newer than the ones in place are still what the instrument had last.
    WriteFile("old/Setup.dat", "setup written last");
    fs::last_write_time("old/Setup.dat", fs::last_write_time("setup/Setup.dat") + std::chrono::hours(1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZandorMain::MoveOldSetupRecords("old"), ZandorMain::MoveResult::MOVED);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile("setup/Setup.dat"), "setup written last");
}

TEST_F(StartupStages, OlderRecordsStayWhereTheyAreWhenTheyCannotBeMoved)
{
    WriteFile("old/Setup.dat", "setup record");
    WriteFile("old/Constants.dat", "constants record");
    // A file where the setup folder belongs: nothing can be written below it.
    WriteFile("setup", "not a folder");

    testing::internal::CaptureStdout();
    EXPECT_EQ(ZandorMain::MoveOldSetupRecords("old"), ZandorMain::MoveResult::FAILED);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile("old/Setup.dat"), "setup record");
    EXPECT_EQ(ReadFile("old/Constants.dat"), "constants record");
}

// Started inside the install folder the program works in the installed working folder,
// or in the install folder itself where there is none; started elsewhere it stays.
TEST_F(StartupStages, TheWorkingFolderChangesOnlyInsideTheInstallFolder)
{
    const std::string root = fs::current_path().string();
    const std::string install = root + "/opt/kervanta/zandor/";
    const std::string working = root + "/var/lib/zandor/";
    fs::create_directories(install + "bin");
    fs::create_directories("elsewhere");
    struct Case {
        std::string mStartedIn;
        bool mWorkingFolderThere;
        std::string mWorksIn;
        bool mSaysSo;
    };
    const std::vector<Case> cases = {
        {root + "/elsewhere", true, root + "/elsewhere", false},
        {root + "/elsewhere", false, root + "/elsewhere", false},
        {install + "bin", true, working, true},
        {install, true, working, true},
        {install + "bin", false, install, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mStartedIn + (c.mWorkingFolderThere ? ", working folder there" : ", no working folder"));
        fs::remove_all("var");
        if (c.mWorkingFolderThere) {
            fs::create_directories(working);
        }
        fs::current_path(c.mStartedIn);
        testing::internal::CaptureStdout();
        ZandorMain::EnterInstallFolder(install, working);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(fs::current_path(), fs::canonical(c.mWorksIn));
        EXPECT_EQ(printed.find("Started in the install folder " + install + ": the program works in " + working) !=
                      std::string::npos,
                  c.mSaysSo)
            << printed;
        fs::current_path(root);
    }
}

// The folder's lock is one program's: a second take, as a second start makes it, is
// refused with the holder's process id and leaves the lock file as the holder wrote it;
// once the holder has let go, the next start takes it.
TEST_F(StartupStages, TheWorkingFolderIsLockedForOneProgram)
{
    const std::string id = std::to_string(::getpid()) + "\n";
    {
        const std::unique_ptr<NFileDescriptor> held = ZandorMain::LockWorkingFolder();
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(ReadFile(ZandorMain::LOCK_FILE), id);
        EXPECT_EQ(ZandorTest::ErrorOf([] { ZandorMain::LockWorkingFolder(); }),
                  "ZDR_ZandorMain_ERR_FOLDER_IN_USE : The working folder " + NFolder::GetCurrentWorkingDirectory() +
                      " is in use by the program with process id " + std::to_string(::getpid()) +
                      ": this start ends and leaves it alone");
        EXPECT_EQ(ReadFile(ZandorMain::LOCK_FILE), id);
    }
    // A lock file left by a program that ended (any content) is taken over.
    WriteFile(ZandorMain::LOCK_FILE, "123456789 from before");
    const std::unique_ptr<NFileDescriptor> again = ZandorMain::LockWorkingFolder();
    EXPECT_EQ(ReadFile(ZandorMain::LOCK_FILE), id);
}

// A link or FIFO planted at the lock's name is never opened through: the start ends
// with the reason instead of holding a lock on something else or waiting.
TEST_F(StartupStages, ALockFileThatIsNoPlainFileIsRefused)
{
    WriteFile("elsewhere", "kept");
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        fs::remove(ZandorMain::LOCK_FILE);
        if (fifo) {
            ASSERT_EQ(::mkfifo(ZandorMain::LOCK_FILE, 0600), 0);
        } else {
            fs::create_symlink(fs::absolute("elsewhere"), ZandorMain::LOCK_FILE);
        }
        const std::string refused = ZandorTest::ErrorOf([] { ZandorMain::LockWorkingFolder(); });
        EXPECT_EQ(refused, "ZDR_ZandorMain_ERR_FOLDER_NOT_LOCKED : The program cannot lock its working folder with " +
                               NFolder::GetCurrentWorkingDirectory() + "/program.lock: " + std::strerror(ELOOP));
    }
    EXPECT_EQ(ReadFile("elsewhere"), "kept");
}

namespace {

// A child with the program's handler raises a segmentation fault; the handler must
// end it with 1, never leave the signal to end it.
void FaultInAChild()
{
    // The unwinder is loaded here, before the fork, not in the child.
    void* frame[1];
    ::backtrace(frame, 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ZandorMain::InstallSegfaultHandler();
        ::raise(SIGSEGV);
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace

TEST_F(StartupStages, ASegmentationFaultWritesTheStackAndEndsWithOne)
{
    ASSERT_NO_FATAL_FAILURE(FaultInAChild());
    const std::string log = ReadFile("logs/segfault.log");
    EXPECT_FALSE(log.empty());
    EXPECT_NE(log.find("0x"), std::string::npos) << log;
}

// A link planted where the crash record goes leads the stack nowhere else.
TEST_F(StartupStages, ASegmentationFaultNeverFollowsALinkInTheRecordsPlace)
{
    WriteFile("elsewhere/victim", "kept as it is");
    fs::create_directories("logs");
    fs::create_symlink(fs::absolute("elsewhere/victim"), "logs/segfault.log");
    ASSERT_NO_FATAL_FAILURE(FaultInAChild());
    EXPECT_EQ(ReadFile("elsewhere/victim"), "kept as it is");
    EXPECT_TRUE(fs::is_symlink("logs/segfault.log"));
}

// Nor does a FIFO there hold the process that must end: it ends with 1 all the same.
TEST_F(StartupStages, ASegmentationFaultNeverWaitsOnAFifoInTheRecordsPlace)
{
    fs::create_directories("logs");
    ASSERT_EQ(::mkfifo("logs/segfault.log", 0600), 0);
    ASSERT_NO_FATAL_FAILURE(FaultInAChild());
    EXPECT_TRUE(fs::is_fifo("logs/segfault.log"));
}

TEST(StageGuard, EveryFailureIsPrintedAndLoggedWithItsReason)
{
    ZandorTest::ScratchDir scratch;
    fs::create_directories("logs");
    struct Case {
        std::function<void()> mStage;
        std::string mPrinted;
        std::string mLogged;
    };
    const std::vector<Case> cases = {
        {[] { throw NUtils::NWException(std::string("no board")); }, "NMachine construction not working because:\n",
         // The exception's English form, as every log line gives it.
         "Start-up stage NMachine failed: NUtils_NWException_NON_TRANSLATED_ERROR : no board"},
        {[] { throw std::runtime_error("bad setup"); }, "NMachine construction caught std exception: bad setup",
         "Start-up stage NMachine failed: bad setup"},
        {[] { throw 7; }, "NMachine construction caught unknown exception:\n",
         "Start-up stage NMachine failed: unknown exception"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ZandorMain::RunStage("NMachine", c.mStage));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.mPrinted), std::string::npos) << printed;
    }
    EXPECT_TRUE(ZandorMain::RunStage("NMachine", [] {}));
    // The log thread writes within its second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string log;
    for (;;) {
        log = ReadFile(NLog::GetLogFileName(NLog::LOG_INIT));
        const bool all = std::all_of(cases.begin(), cases.end(),
                                     [&](const Case& c) { return log.find(c.mLogged) != std::string::npos; });
        if (all || std::chrono::steady_clock::now() > end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const Case& c : cases) {
        EXPECT_NE(log.find(c.mLogged), std::string::npos) << c.mLogged << "\n" << log;
    }
}

// The heartbeat's one line about a broker that went away names the link's absence,
// whichever sender met it first: its own connect that failed, the back-off of an
// attempt another sender made, or the bare refusal of a link another sender tore down.
TEST(SystemObject, AFailedHeartbeatPassTellsTheLinksAbsenceWhoeverFoundItFirst)
{
    using Kervanta::Services::Connector::KervantaServiceException;
    struct Case {
        KervantaServiceException error;
        std::string told;
    };
    const std::vector<Case> cases = {
        {{KervantaServiceException::NOT_READY, "cannot connect to 127.0.0.1:5672"}, "cannot connect to 127.0.0.1:5672"},
        {{KervantaServiceException::NOT_CONNECTED, "Not Connected to AMQP Server"}, "no link to the broker"},
        {{KervantaServiceException::NOT_CONNECTED, "No link to the broker, tried again after the back-off: refused"},
         "no link to the broker (No link to the broker, tried again after the back-off: refused)"},
        {{KervantaServiceException::OPERATION_FAILED, "publish failed"}, "publish failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemZDR::HeartbeatFailure(c.error), c.told) << c.error.what();
    }
    EXPECT_EQ(SystemZDR::HeartbeatFailure(std::runtime_error("disk")), "disk");
}

TEST(SystemObject, StagesRefuseToRunWithoutWhatTheyBuildOn)
{
    SystemZDR system;
    testing::internal::CaptureStdout();
    system.CreateTray();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(system.GetTray(), nullptr);
    EXPECT_NE(printed.find("NTray construction not working because:"), std::string::npos) << printed;

    EXPECT_THROW(system.CreateCycle(), NUtils::NWException);
    EXPECT_EQ(system.GetCycle(), nullptr);
    EXPECT_THROW(system.BuildUI(Kervanta::Services::Connector::KervantaServiceSettings()), NUtils::NWException);
    EXPECT_FALSE(system.HasUI());
}

namespace {

// The working folder of a system built as the program builds it, in simulation, with
// its commands scripted and its board simulated; the settings name a broker that is
// not there.
Kervanta::Services::Connector::KervantaServiceSettings PrepareSystemWithoutBroker()
{
    AppTest::PrepareSimulationFolder();
    auto runner = std::make_shared<NScriptedCommandRunner>();
    runner->SetOutput({"/usr/bin/sync"}, "");
    NCommandRunner::Install(runner);
    SPI_InstallBoardLink(std::make_shared<NSimulatedBoard>());
    gTraceFolderRoot = fs::current_path().string() + "/";
    Kervanta::Services::Connector::KervantaServiceSettings broker;
    broker.mHost = "127.0.0.1";
    broker.mPort = 1;
    return broker;
}

} // namespace

// The whole system built here as the program builds it, in simulation and without a
// broker; the first state is made to ask the operator and waits for an answer that
// never comes. Taking the system down then ends the cycle before the pages, so the
// question is withdrawn as the program ends, not failed for want of a page to show it.
TEST(SystemObject, TakingTheSystemDownWhileAStateAsksPrintsNoError)
{
    ZandorTest::ScratchDir scratch;
    const Kervanta::Services::Connector::KervantaServiceSettings broker = PrepareSystemWithoutBroker();
    // Above the crash loop's count: the start-up state reports it and waits for the OK.
    WriteFile("logs/StartupLog.log", "5");

    auto system = std::make_unique<SystemZDR>();
    testing::internal::CaptureStdout();
    bool asked = false;
    try {
        system->CreateMachine();
        system->CreateTray();
        system->CreateCycle();
        system->BuildUI(broker);
        const NCycleMessage& message = system->GetCycle()->GetMessage();
        asked = ZandorTest::WaitUntil([&] { return message.GetState() == NCycleMessage::STATE_POSTED; },
                                      std::chrono::seconds(60));
    } catch (const std::exception& error) {
        std::printf("building failed: %s\n", error.what());
    }
    system.reset();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The tracer worker the machine started works in this test's folder: it stops
    // before the folder goes.
    NProcessState::ResetFloor(NProcessState::TRACER);
    ASSERT_TRUE(asked) << printed;
    EXPECT_EQ(printed.find("No Message Observers"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Exception executing"), std::string::npos) << printed;
}

// The system's end takes the HMI's link with it, and whatever shows a value after that
// (a page on its way out, a renderer's last picture) finds no output broker and builds
// none that would outlive the system. The device-link host instance it dropped is not
// made again either.
TEST(SystemObject, TakingTheSystemDownLeavesNoBrokerForALateCaller)
{
    ZandorTest::ScratchDir scratch;
    const Kervanta::Services::Connector::KervantaServiceSettings broker = PrepareSystemWithoutBroker();

    auto system = std::make_unique<SystemZDR>();
    testing::internal::CaptureStdout();
    try {
        system->CreateMachine();
        system->CreateTray();
        system->CreateCycle();
        system->BuildUI(broker);
    } catch (const std::exception& error) {
        std::printf("building failed: %s\n", error.what());
    }
    const bool built = system->HasUI();
    system.reset();
    const std::string printed = testing::internal::GetCapturedStdout();
    NProcessState::ResetFloor(NProcessState::TRACER);
    ASSERT_TRUE(built) << printed;

    EXPECT_EQ(ParamToHmiBroker::GetInstance(), nullptr);
    EXPECT_EQ(NTracerCycleHostInstance::GetInstance(), nullptr);
}

// The per-file settings changed in the last second before an orderly stop get the
// stop's save as the plain ones do, while their owner still holds them: the tick
// stands still, so no pass of the saver's own comes first. One that cannot be written
// is named in the stop's line with the others whose change is lost.
TEST(SystemObject, AnOrderlyStopSavesTheDynamicSettingsChangedJustBefore)
{
    ZandorTest::ScratchDir scratch;
    fs::create_directories("setup");
    fs::create_directories("logs");
    auto runner = std::make_shared<NScriptedCommandRunner>();
    runner->SetOutput({"/usr/bin/sync"}, "");
    NCommandRunner::Install(runner);
    NTickClock::Install(std::make_shared<NManualTickClock>());
    NIntParam count;
    count.Init(1, 0, 100, "count");
    NUtils::NParamGroup group("g");
    group.Add(&count);
    NDynamicSetupFile saved("./setup/counted.xml", "");
    NDynamicSetupFile blocked("./setup/blocked.xml", "");
    for (NDynamicSetupFile* file : {&saved, &blocked}) {
        file->Add(&group);
        ASSERT_TRUE(file->Save(false));
        NDynamicSetupSystem::Add(file);
    }
    fs::create_directory("setup/blocked.xml.tmp");
    NDynamicSetupSystem::GetSetup()->Resume();
    ASSERT_TRUE(ZandorTest::WaitUntil([] { return NDynamicSetupSystem::GetSetup()->IsRunning(); },
                                      std::chrono::seconds(10)));

    auto system = std::make_unique<SystemZDR>();
    count.SetValue(42);
    testing::internal::CaptureStdout();
    system.reset();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_NE(ReadFile("setup/counted.xml").find(">42<"), std::string::npos) << ReadFile("setup/counted.xml");
    EXPECT_NE(printed.find("Settings not saved, their change is lost: ./setup/blocked.xml (Is a directory)"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("./setup/counted.xml ("), std::string::npos) << printed;
    NDynamicSetupSystem::Remove(&blocked);
    NDynamicSetupSystem::Remove(&saved);
    NDynamicSetupSystem::Destroy();
    NTickClock::Install(nullptr);
}

TEST(Translations, TheExportCoversEveryNamespaceOfTheTextTables)
{
    // Every namespace a text table of the program is defined in, read from the sources.
    const std::regex definition("(NWLanguageDefinition|NWClassID [A-Za-z_]+)\\(\"([A-Za-z0-9_]+)\"");
    std::set<std::string> used;
    for (const char* folder : {"utils", "params", "job", "tracer", "dcs", "process", "machine", "cycle", "hmi",
                               "pages"}) {
        for (const auto& entry : fs::recursive_directory_iterator(std::string(ZANDOR_SOURCE_DIR) + "/" + folder)) {
            const std::string text = ReadFile(entry.path().string());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), definition); it != std::sregex_iterator();
                 ++it) {
                used.insert((*it)[2]);
            }
        }
    }
    ASSERT_FALSE(used.empty());
    const std::vector<std::string>& exported = ZandorMain::TranslationNamespaces();
    const std::set<std::string> listed(exported.begin(), exported.end());
    for (const std::string& name : used) {
        EXPECT_EQ(listed.count(name), 1u) << name << " is not exported";
    }
    for (const std::string& name : listed) {
        EXPECT_EQ(used.count(name), 1u) << name << " has no text table";
    }
}
