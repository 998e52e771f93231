/*
 * Runs the start-up state directly on the test's thread and checks what it leaves behind. The
 * fixture's Start() builds a fresh state, gives it the recovery result and the shared message,
 * executes it and returns its successor. An exception from the execution passes straight to the
 * test. The status, machine, host requests, command and scratch files outlive a single start, so
 * tests that start several times compare counts before and after, or reset what the last start
 * left.
 */
#include "cycle/MACHINE_STARTUP.h"
#include "cycle/NCycleExitException.h"
#include "cycle/NTracerCycleCommand.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "cycle/READY.h"
#include "tests/cycle/JobCycleTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

using CycleTest::ScriptedOperator;
using CycleTest::ScriptedState;
using namespace NTracerCycleStates;

namespace {

namespace fs = std::filesystem;

using ZandorTest::WriteFile;

// The file is created first because resize_file() needs an existing one. It then grows to the
// exact size without its content being written out, which makes sizes at a limit easy to set.
void WriteSized(const std::string& path, uintmax_t bytes)
{
    WriteFile(path, "");
    fs::resize_file(path, bytes);
}

// The file's modification time that many seconds before now.
void Age(const std::string& path, double seconds)
{
    // A count of seconds in a double does not convert to the file clock's whole ticks by itself,
    // so the cast is needed for fractions such as 1.01 days.
    const auto age = std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(seconds));
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

class StartupState : public testing::Test {
protected:
    // The archive counts as fresh because it is written just now: tests change its age through the
    // modification time, not through the date in its name.
    void SetUp() override
    {
        // A backup that is a day old at most, unless a test says otherwise.
        WriteFile("backups/ZDR_0000_2026-12-19_7-0-0.zip", "zip");
        // Not "0000", the number that leads to MACHINE_SETUP outside simulation.
        machine.SetSerialNumber("ZDR-17");
    }
    // The successor is built before the local state goes out of scope and is handed to the caller,
    // who may drop it. If ExecuteState() throws, no successor is asked for.
    std::unique_ptr<NCycleState> Start(MACHINE_STARTUP::SetupRecovery recovery = {})
    {
        MACHINE_STARTUP state(rig.mStatus, &machine, &hosts);
        state.SetSetupRecovery(recovery);
        // The scripted operator was built on this same message, so the state must use it for its
        // questions to reach the operator.
        state.SetMessage(&shared);
        state.ExecuteState();
        return state.GetNextState(&command);
    }
    static std::string StateOf(const std::unique_ptr<NCycleState>& state)
    {
        // A missing successor becomes text, so a comparison fails with a readable message and a
        // null pointer is not followed.
        return state ? state->GetStateID() : "(none)";
    }

    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    JobCycleTest::PortMachine machine;
    CycleTest::CycleRig rig;
    NCycleMessage shared;
    // Refers to the message above and so must be declared after it.
    ScriptedOperator op{shared};
    NTracerCycleHostInstance hosts{"0", 20};
    NTracerCycleCommand command;
};

// Runs one start for each counter text and recovery result. A count of 3 is still silent and 4
// speaks, while text that is no number, or an empty file, counts as nothing. The wording depends
// on the recovery: only a restored setup may be announced as factory defaults.
TEST_F(StartupState, TheCrashCounterIsReportedAboveThreeAndRemovedAtTheEnd)
{
    using Recovery = MACHINE_STARTUP::SetupRecovery;
    const Recovery restored{Recovery::RESTORED, "setup_Error"};
    const Recovery failed{Recovery::FAILED, "the setup could not be moved to setup_Error (Permission denied)"};
    const std::string defaultsRestored = "Error Starting Software, factory defaults restored";
    const struct {
        const char* count;
        Recovery recovery;
        const char* shown; // null: nothing shown
    } cases[] = {
        {"3", {}, nullptr},
        {"4", restored, defaultsRestored.c_str()},
        {"17", restored, defaultsRestored.c_str()},
        {"not a number", {}, nullptr},
        {"", {}, nullptr},
        // The setup stayed: the operator learns that, and why, never that defaults came back.
        {"4", failed, "Permission denied"},
        {"5", {}, "did not set it aside"},
    };
    for (const auto& c : cases) {
        WriteFile(MACHINE_STARTUP::STARTUP_COUNTER_FILE, c.count);
        // The operator keeps the questions of all the cases so far, so each case is judged by what
        // it adds.
        const size_t before = op.Questions().size();
        Start(c.recovery);
        const std::vector<std::string> questions = op.Questions();
        ASSERT_EQ(questions.size(), before + (c.shown != nullptr ? 1 : 0)) << c.count;
        if (c.shown != nullptr) {
            EXPECT_NE(questions.back().find(c.shown), std::string::npos) << questions.back();
            if (c.recovery.mOutcome != Recovery::RESTORED) {
                EXPECT_EQ(questions.back().find("factory defaults restored"), std::string::npos) << questions.back();
            }
            EXPECT_EQ(op.SeenMessages().back().type, NCycleMessage::MSG_TYPE_ERROR);
        }
        // Checked for the silent cases too: a start that reaches its end removes the counter
        // whatever it held.
        EXPECT_FALSE(fs::exists(MACHINE_STARTUP::STARTUP_COUNTER_FILE)) << c.count;
    }
    Start();
    // Four of the seven cases spoke: 4 and 17 with the setup restored, 4 with the failed recovery
    // and 5 with no recovery result. The start without a counter file adds none.
    EXPECT_EQ(op.Questions().size(), 4u) << "no counter file, nothing to tell";
}

// A FIFO at the counter's name holds no count: the state reads it without waiting for
// a writer, tells nothing, and removes it at its end as the counter.
TEST_F(StartupState, AFifoAtTheCounterIsNoCountAndNeverHoldsTheState)
{
    // mkfifo() creates no folders, so the one for the counter must exist first.
    fs::create_directories("logs");
    ASSERT_EQ(::mkfifo(MACHINE_STARTUP::STARTUP_COUNTER_FILE, 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it, and there is none here.
    // A state that opened it plainly would hang in this call.
    Start();
    EXPECT_TRUE(op.Questions().empty());
    EXPECT_FALSE(fs::exists(MACHINE_STARTUP::STARTUP_COUNTER_FILE));
}

TEST_F(StartupState, AnErrorBeforeTheEndLeavesTheCounterForTheNextStart)
{
    WriteFile(MACHINE_STARTUP::STARTUP_COUNTER_FILE, "2");
    // Without an archive a backup is due, so the start is sure to reach the backup that is set to
    // fail.
    fs::remove_all("backups");
    machine.mBackupFails = true;
    EXPECT_THROW(Start(), NUtils::NWException);
    std::ifstream counter(MACHINE_STARTUP::STARTUP_COUNTER_FILE);
    std::string count;
    counter >> count;
    EXPECT_EQ(count, "2") << "the next start counts this one";
}

// The daily backup watches the cycle's stop and exit like any long work of the cycle's.
// The program's orderly stop (the exit) abandons it and ends the state with the exit;
// the program takes the start back as it ends. The Stop button abandons it too, yet the
// machine did start: the counter goes, and the cycle takes the stop after the state.
TEST_F(StartupState, TheExitOrAStopDuringTheDailyBackupAbandonsIt)
{
    const struct {
        const char* what;
        bool exit;
    } cases[] = {{"the exit", true}, {"the Stop button", false}};
    for (const auto& c : cases) {
        // Removed in both passes, so that a backup is due and the hook below is called.
        fs::remove_all("backups");
        WriteFile(MACHINE_STARTUP::STARTUP_COUNTER_FILE, "2");
        bool before = true;
        bool after = false;
        // The machine hands the hook the watch that the state gave to the backup. Asking it before
        // and after the request shows that it follows the status live and was not true from the
        // start.
        machine.mDuringBackup = [&](const std::function<bool()>& stop) {
            before = stop();
            if (c.exit) {
                rig.mStatus->SetExitRequested(true);
            } else {
                rig.mStatus->SetStopRequested(true);
            }
            after = stop();
            // What the backup does once its watch says so.
            throw NUtils::NWException(std::string("The backup was stopped before it was finished"));
        };
        const int pruned = machine.mLimitCalls.load();
        if (c.exit) {
            EXPECT_THROW(Start(), NCycleExitException) << c.what;
            EXPECT_TRUE(fs::exists(MACHINE_STARTUP::STARTUP_COUNTER_FILE)) << c.what;
        } else {
            EXPECT_NO_THROW(Start()) << c.what;
            EXPECT_FALSE(fs::exists(MACHINE_STARTUP::STARTUP_COUNTER_FILE)) << c.what;
            // Old archives are pruned once even though the backup was given up, because a stop
            // lets the state run on to its end.
            EXPECT_EQ(machine.mLimitCalls.load() - pruned, 1) << c.what;
        }
        EXPECT_FALSE(before) << c.what;
        EXPECT_TRUE(after) << c.what;
        // Both requests live in the shared status and would otherwise carry over into the next
        // case, where the watch must first answer false.
        rig.mStatus->SetExitRequested(false);
        rig.mStatus->SetStopRequested(false);
    }
    // The hook refers to variables of the loop, so it must not stay behind once they are gone.
    machine.mDuringBackup = nullptr;
}

TEST_F(StartupState, LargeCsvLogsAreRotatedFromTheBoundary)
{
    WriteSized("logs/small.csv", 512999);
    WriteSized("logs/ErrorHistory.csv", 513000);
    WriteFile("logs/ErrorHistory.old.csv", "previous");
    WriteSized("logs/big.old.csv", 900000);
    // Not one of the log system's own files, which its thread rotates by itself.
    WriteSized("logs/other.log", 900000);
    Start();
    EXPECT_EQ(fs::file_size("logs/small.csv"), 512999u);
    EXPECT_FALSE(fs::exists("logs/ErrorHistory.csv"));
    EXPECT_EQ(fs::file_size("logs/ErrorHistory.old.csv"), 513000u) << "the previous generation is replaced";
    EXPECT_EQ(fs::file_size("logs/big.old.csv"), 900000u);
    EXPECT_FALSE(fs::exists("logs/big.old.old.csv"));
    EXPECT_EQ(fs::file_size("logs/other.log"), 900000u);
}

TEST_F(StartupState, TheDailyBackupIsTakenWhenDue)
{
    const struct {
        const char* name;
        double ageSeconds;
        bool taken;
    } cases[] = {
        {"a day old to the second", MACHINE_STARTUP::SECONDS_PER_DAY - 2.0, false},
        {"1.01 days old", MACHINE_STARTUP::SECONDS_PER_DAY * 1.01, true},
        {"an hour old", 3600.0, false},
    };
    const std::string archive = "backups/ZDR_0000_2026-12-19_7-0-0.zip";
    for (const auto& c : cases) {
        Age(archive, c.ageSeconds);
        const int before = machine.mBackups.load();
        const int pruned = machine.mLimitCalls.load();
        Start();
        EXPECT_EQ(machine.mBackups.load() - before, c.taken ? 1 : 0) << c.name;
        EXPECT_EQ(machine.mLimitCalls.load() - pruned, 1) << "pruned whatever happened: " << c.name;
    }
    // Only the newest archive counts.
    WriteFile("backups/ZDR_old.zip", "zip");
    Age("backups/ZDR_old.zip", MACHINE_STARTUP::SECONDS_PER_DAY * 5);
    Age(archive, 60.0);
    // Five days for one archive and sixty seconds for the other: the fresh one alone keeps the
    // backup from being due.
    EXPECT_FALSE(MACHINE_STARTUP::IsBackupDue());

    fs::remove_all("backups");
    EXPECT_TRUE(MACHINE_STARTUP::IsBackupDue()) << "no folder";
    EXPECT_TRUE(MACHINE_STARTUP::IsBackupDue()) << "an empty folder";
    WriteFile("backups/notes.txt", "x");
    EXPECT_TRUE(MACHINE_STARTUP::IsBackupDue()) << "files but no archive";
    // A link may name any fresh file of the machine.
    fs::create_symlink(fs::absolute("backups/notes.txt"), "backups/ZDR_0000_2026-12-19_8-0-0.zip");
    // The link's target was written a moment ago, so following the link would make the backup look
    // fresh. It must not count as an archive.
    EXPECT_TRUE(MACHINE_STARTUP::IsBackupDue()) << "a link at an archive's name";
}

TEST_F(StartupState, PortsAreLinkedByTheirRole)
{
    NCommPreferences& ports = machine.mPorts;
    ports.mSerial.mPortEnabled.SetValue(true);
    ports.mSerial.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
    DcsLinkTest::Listener listener;
    JobCycleTest::UseHost(ports.mEthernet, listener.Port());
    // The host answers on its own thread because Start() makes the connection on this one, and
    // neither side could go on without the other.
    auto host = std::async(std::launch::async, [&] { return JobCycleTest::ServeHost(listener, 1, 0); });
    Start();
    EXPECT_TRUE(hosts.IsPending(NTracerCycleHostInstance::BUILD_SERIAL_LINK));
    EXPECT_FALSE(hosts.IsPending(NTracerCycleHostInstance::START_DISCOVERY));
    EXPECT_TRUE(host.get().accepted) << "the cycle connects to the host over Ethernet";
    EXPECT_NE(rig.mStatus->mEthernetHostConnection, nullptr);

    // A host that is not there does not keep the machine from starting.
    hosts.Request(NTracerCycleHostInstance::BUILD_SERIAL_LINK);
    // Nobody listens on this port, so the connection fails. The start must still end normally,
    // remove the counter and leave no connection behind.
    JobCycleTest::UseHost(ports.mEthernet, DcsLinkTest::FreePort());
    WriteFile(MACHINE_STARTUP::STARTUP_COUNTER_FILE, "1");
    machine.mSimulation = false;
    machine.SetSerialNumber("0000");
    EXPECT_EQ(StateOf(Start()), "MACHINE_SETUP") << "a machine without its serial number";
    EXPECT_FALSE(fs::exists(MACHINE_STARTUP::STARTUP_COUNTER_FILE));
    EXPECT_EQ(rig.mStatus->mEthernetHostConnection, nullptr);
}

TEST_F(StartupState, TheSuccessorAndWhatItIsGiven)
{
    std::atomic<int> automatic{-1};
    // Registers a maker under the catalog's name, so the test can see which flag the start-up
    // passes on. The state made here reports itself as "ScriptedState", which is what the table
    // expects.
    rig.mStatus->GetStateCatalog().Register(
        "CALIBRATION_VERIFY_READY", [&](NTracerCycleStatus* status, NCycleMachine* made, const std::string&, bool flag) {
            automatic.store(flag ? 1 : 0);
            return std::make_unique<ScriptedState>(status, made);
        });
    // The missing serial number comes first: "0000" outside simulation leads to MACHINE_SETUP even
    // with verification on. In simulation the number does not matter. "00000" is not "0000", so it
    // counts as a real number.
    const struct {
        bool simulation;
        const char* serial;
        bool verify;
        const char* next;
    } cases[] = {
        {false, "0000", true, "MACHINE_SETUP"},  {true, "0000", false, "READY"},
        {false, "ZDR-17", false, "READY"},       {true, "0000", true, "ScriptedState"},
        {false, "00000", true, "ScriptedState"},
    };
    for (const auto& c : cases) {
        machine.mSimulation = c.simulation;
        machine.SetSerialNumber(c.serial);
        machine.mVerifyOnStartup = c.verify;
        // Posted before the state runs, so the checks below show that the start-up drops a waiting
        // command and does not leave it to its successor.
        command.Post(NCycleCommand::START_PROCESS);
        machine.mPartUpdatesStarted.store(false);
        EXPECT_EQ(StateOf(Start()), c.next) << c.serial << " " << c.simulation;
        EXPECT_FALSE(command.IsWaiting()) << "a command of the start-up is never run";
        EXPECT_FALSE(command.newCommand.GetValue());
        EXPECT_EQ(machine.mPartUpdatesStarted.load(), !c.simulation);
    }
    // It began at -1, so 1 proves both that the maker was called and that the flag was true.
    EXPECT_EQ(automatic.load(), 1) << "the verifications in automatic mode";
}

TEST_F(StartupState, DueVerificationsAreMarkedByType)
{
    machine.mVerifyOnStartup = true;
    machine.mSimulation = true;
    machine.mVerificationType = 2;
    Start();
    // False means still to be done: type 2 leaves positions 0, 2, 3 and 4 due, while 1 and 5 stay
    // done.
    const std::vector<bool> done = {rig.IsDone(0), rig.IsDone(1), rig.IsDone(2),
                                    rig.IsDone(3), rig.IsDone(4), rig.IsDone(5)};
    EXPECT_EQ(done, (std::vector<bool>{false, true, false, false, false, true})) << "frame and lens";

    machine.mVerifyOnStartup = false;
    // Clears what the first start marked, so a mark found after the next one could only come from
    // a start with the preference off.
    rig.mStatus->GetVerificationChecks()->MarkVerification(VerificationCheckList::ALL, true);
    Start();
    EXPECT_TRUE(rig.IsDone(0));
}

} // namespace
