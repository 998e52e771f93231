/*
 * Runs the diagnostics states and checks their effects on the machine and the status: the menu,
 * the run of one part command and the movement test that writes letters to a serial line. The
 * first tests execute a state to its end on the test's own thread and then ask it for the next
 * state. The movement test goes on until something ends it, so it runs on a second thread while
 * the test's thread moves a manual clock, reads the letters from a pseudo-terminal and raises a
 * stop, a pause or an exit. An atomic flag reports its end, and the thread is joined before its
 * failure text is read.
 */
#include "cycle/DIAGNOSTICS_READY.h"
#include "cycle/DIAGNOSTICS_RUN.h"
#include "cycle/DIAGNOSTICS_RUN_MOVEMENT_TEST.h"
#include "cycle/MACHINE_SETUP.h"
#include "cycle/NCycleCommand.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "tests/cycle/ServiceStatesSupport.h"
#include "tracer/CommonTrace.h"
#include "utils/NManualTickClock.h"
#include "utils/NTickClock.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <string>
#include <thread>

using ServiceTest::Bench;
using ServiceTest::CountingPartCommand;
using ServiceTest::GuidedOperator;
using ServiceTest::Is;
using namespace NTracerCycleStates;

namespace {

class Diagnostics : public testing::Test {
protected:
    Bench bench;
    // Built from the bench's status, so it has to stay declared after the bench.
    CountingPartCommand part{*bench.status};
};

} // namespace

TEST_F(Diagnostics, TheMenuKeepsThePartsFreshClearsAStopAndRequiresAReset)
{
    // Starts false, so that the check for true below can only pass if running the menu has set it.
    bench.machine.mPartsUpdate.store(false);
    bench.machine.mStopState.store(ServiceTest::ServiceMachine::STOP_COMPLETED);
    DIAGNOSTICS_READY menu(bench.status.get(), &bench.machine);
    bench.Execute(menu);

    EXPECT_TRUE(bench.machine.mPartsUpdate.load());
    EXPECT_EQ(bench.guide->Screens(), (std::vector<int>{6}));
    EXPECT_EQ(bench.machine.mClearCalls.load(), 1);
    EXPECT_TRUE(bench.status->mResetRequired);

    bench.Post(NCycleCommand::SHOW_SCREEN, 1);
    EXPECT_TRUE(Is<WAIT_FOR_RESET>(menu.GetNextState(&bench.command))) << "the job page goes through the reset";
    bench.Post(NCycleCommand::MACHINE_SETUP);
    EXPECT_TRUE(Is<MACHINE_SETUP>(menu.GetNextState(&bench.command)));
    // Nothing was posted since the last call, so a command leads to one state and is then used up.
    EXPECT_EQ(menu.GetNextState(&bench.command), nullptr);
}

TEST_F(Diagnostics, APartCommandRunsOnceWithTheMenuDisabledForItsOwnCommandOnly)
{
    DIAGNOSTICS_READY menu(bench.status.get(), &bench.machine);
    // No part command has been given yet: the menu names no next state but still takes the
    // command, so it does not stay waiting.
    bench.Post(NCycleCommand::EXECUTE_PART_COMMAND);
    EXPECT_EQ(menu.GetNextState(&bench.command), nullptr) << "command 12 without a part command";
    EXPECT_FALSE(bench.command.IsWaiting());

    bench.command.mPartCommandToRun = &part;
    bench.Post(NCycleCommand::EXECUTE_PART_COMMAND);
    std::unique_ptr<NCycleState> run = menu.GetNextState(&bench.command);
    ASSERT_TRUE(Is<DIAGNOSTICS_RUN>(run));
    EXPECT_EQ(bench.command.mPartCommandToRun, nullptr) << "taken with its command";
    // Starts true, so the part command can see it switched off during the run and the check after
    // the run can see it on again.
    bench.status->mMenuEnabled = true;
    bench.Execute(*run);
    EXPECT_EQ(part.mRuns.load(), 1);
    EXPECT_FALSE(part.mMenuEnabledWhileRunning.load());
    EXPECT_TRUE(bench.status->mMenuEnabled);
    EXPECT_TRUE(Is<DIAGNOSTICS_READY>(run->GetNextState(&bench.command)));

    // Page changes the menu does not handle must not move the machine again.
    for (int screen : {7, 9, 10}) {
        bench.Post(NCycleCommand::SHOW_SCREEN, screen);
        EXPECT_EQ(menu.GetNextState(&bench.command), nullptr) << screen;
    }
    // Posted again without a new part command: the one already taken must not run a second time,
    // so the count stays at 1.
    bench.Post(NCycleCommand::EXECUTE_PART_COMMAND);
    EXPECT_EQ(menu.GetNextState(&bench.command), nullptr);
    EXPECT_EQ(part.mRuns.load(), 1);
}

TEST_F(Diagnostics, TheMovementTestCommandIsNotRunButLeadsToItsOwnState)
{
    // Enters the part command in the machine's table under 0, which makes the run state skip its
    // execution and name the movement test as the next state.
    bench.machine.mSpecial[&part] = 0;
    DIAGNOSTICS_RUN run(bench.status.get(), &bench.machine, &part);
    bench.Execute(run);
    EXPECT_EQ(part.mRuns.load(), 0);
    EXPECT_TRUE(Is<DIAGNOSTICS_RUN_MOVEMENT_TEST>(run.GetNextState(&bench.command)));
    // The letters repeat after 26 counts: 25 gives Z, the last one, and 26 begins again with A.
    EXPECT_EQ(std::string(1, DIAGNOSTICS_RUN_MOVEMENT_TEST::LetterOf(26)), "A");
    EXPECT_EQ(std::string(1, DIAGNOSTICS_RUN_MOVEMENT_TEST::LetterOf(25)), "Z");
}

namespace {

// The movement test on its own thread, the internal serial line a pseudo-terminal,
// the tick clock moved by the test.
class MovementTest : public Diagnostics {
protected:
    void SetUp() override
    {
        ASSERT_EQ(openpty(&mMaster, &mSlave, mName, nullptr, nullptr), 0);
        // Without O_NONBLOCK a read with no letter waiting would block, and ReadLetters could
        // neither move the clock nor notice its deadline.
        fcntl(mMaster, F_SETFL, fcntl(mMaster, F_GETFL, 0) | O_NONBLOCK);
        bench.machine.mDevice = mName;
        mClock = std::make_shared<NManualTickClock>(1000000000LL);
        NTickClock::Install(mClock);
    }
    void TearDown() override
    {
        // Destroying a joinable std::thread ends the whole program, so a test left early by a
        // failed ASSERT has its thread asked to stop and joined here.
        if (mRunner.joinable()) {
            bench.status->SetStopRequested(true);
            mRunner.join();
        }
        CloseMaster();
        // A test that has closed the slave itself sets it to -1, which keeps the descriptor from
        // being closed twice.
        if (mSlave >= 0) {
            close(mSlave);
        }
    }

    void Start(std::optional<int> baud)
    {
        // The operator's answer has to be in place before the thread starts. The baud rate is
        // given as the id of a list entry, such as 3 for 57600; an empty optional stands for an
        // operator who chooses nothing.
        GuidedOperator::Step step;
        step.listId = baud;
        bench.guide->Script(step);
        mRunner = std::thread([this] {
            // An exception leaving a thread's function would end the program, so it is caught and
            // kept as text. The text is written before the flags, so whoever sees mEnded set can
            // also rely on mFailed and mFailure.
            try {
                bench.Execute(mTest);
            } catch (const std::exception& error) {
                mFailure = error.what() + std::string(" ");
                mFailed.store(true);
            }
            mEnded.store(true);
        });
    }
    // Moves the clock on until count letters have come, or the test has ended.
    std::string ReadLetters(size_t count)
    {
        std::string letters;
        // The deadline uses real time, because the manual clock moves on with each pass whether or
        // not letters come.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (letters.size() < count && !mEnded.load() && std::chrono::steady_clock::now() < deadline) {
            char buffer[64];
            // A closed master and a read with nothing waiting both give -1, and the loop then
            // simply goes on. One read may bring several letters, so the result can be longer than
            // count; after an early end it is shorter, and callers check its size.
            const ssize_t n = mMaster >= 0 ? read(mMaster, buffer, sizeof buffer) : -1;
            if (n > 0) {
                letters.append(buffer, static_cast<size_t>(n));
            }
            // Four passes make one second for the state but take only some 12 ms of real time.
            mClock->AdvanceMs(250);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return letters;
    }
    void StopAndJoin()
    {
        bench.status->SetStopRequested(true);
        // The clock has to keep moving until the state has ended: joining at once would block the
        // only thread that moves it, and a state waiting for its next second would never see the
        // stop.
        while (!mEnded.load()) {
            mClock->AdvanceMs(250);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        mRunner.join();
    }
    void CloseMaster()
    {
        if (mMaster >= 0) {
            close(mMaster);
            mMaster = -1;
        }
    }

    int mMaster = -1;
    int mSlave = -1;
    char mName[128] = {};
    std::shared_ptr<NManualTickClock> mClock;
    DIAGNOSTICS_RUN_MOVEMENT_TEST mTest{bench.status.get(), &bench.machine};
    std::thread mRunner;
    std::atomic<bool> mEnded{false};
    std::atomic<bool> mFailed{false};
    std::string mFailure;
};

} // namespace

TEST_F(MovementTest, LettersRunFromAToZAndAgainAtTheChosenBaudRateUntilStopped)
{
    bench.machine.mPortType.store(0);
    // Capturing starts before the second thread and ends after the join, so the text holds the
    // first line as well as the closing one.
    testing::internal::CaptureStdout();
    Start(3);
    // One letter more than the alphabet, to see Z followed by A.
    const std::string letters = ReadLetters(27);
    StopAndJoin();
    const std::string console = testing::internal::GetCapturedStdout();

    ASSERT_FALSE(mFailed.load()) << mFailure;
    ASSERT_GE(letters.size(), 27U);
    EXPECT_EQ(letters.substr(0, 27), "ABCDEFGHIJKLMNOPQRSTUVWXYZA");
    termios attributes{};
    // The speed belongs to the terminal and not to one descriptor, so what the state set through
    // its own opening of the device can be read here through mSlave.
    ASSERT_EQ(tcgetattr(mSlave, &attributes), 0);
    EXPECT_EQ(cfgetospeed(&attributes), B57600);
    EXPECT_NE(console.find("Write A\nWrite B\n"), std::string::npos);
    EXPECT_NE(console.find("Port closed\n"), std::string::npos);

    const std::vector<GuidedOperator::Seen> seen = bench.guide->SeenMessages();
    ASSERT_GE(seen.size(), 3U);
    EXPECT_EQ(seen[0].screen, 9);
    EXPECT_EQ(seen[1].text, "Select Baud Rate");
    EXPECT_EQ(seen[1].listItems, 5);
    EXPECT_EQ(seen[2].text, "Running Machine Test");
    EXPECT_EQ(tempjobdata.TraceObject, OBJECT_FRAME);
    EXPECT_EQ(tempjobdata.Eyes, EYES_BOTH);
    EXPECT_EQ(tempjobdata.FrameType, 1);
    EXPECT_FALSE(bench.status->IsStopRequested());
    EXPECT_FALSE(bench.status->IsPauseRequested());
    // The first entry is the switch made for the test, the second the setting given back; since
    // the port type was 0 before, both are 0. The write error test expects 0 and then 2.
    EXPECT_EQ(bench.machine.PortTypeChanges(), (std::vector<int>{0, 0})) << "the setting it had, not Serial";
    EXPECT_TRUE(Is<DIAGNOSTICS_READY>(mTest.GetNextState(&bench.command)));
}

TEST_F(MovementTest, WithoutAChoiceTheLineRunsAt9600AndAPauseEndsTheTest)
{
    Start(std::nullopt);
    ASSERT_GE(ReadLetters(2).size(), 2U);
    bench.status->SetPauseRequested(true);
    while (!mEnded.load()) {
        mClock->AdvanceMs(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    mRunner.join();
    ASSERT_FALSE(mFailed.load()) << mFailure;
    termios attributes{};
    ASSERT_EQ(tcgetattr(mSlave, &attributes), 0);
    EXPECT_EQ(cfgetospeed(&attributes), B9600);
    EXPECT_FALSE(bench.status->IsPauseRequested());
    EXPECT_EQ(bench.machine.GetSerialPortType(), 2);
}

TEST_F(MovementTest, AWriteErrorEndsTheTestAndStillGivesTheLineBackToDcs)
{
    Start(0);
    // One letter proves that the line was open and in use before it is taken away.
    ASSERT_GE(ReadLetters(1).size(), 1U);
    // The far end goes away: every write to the line fails from here on.
    close(mSlave);
    mSlave = -1;
    // Once the master is closed, a write to the slave side of a pseudo-terminal fails with an I/O
    // error.
    CloseMaster();
    while (!mEnded.load()) {
        mClock->AdvanceMs(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    mRunner.join();
    EXPECT_TRUE(mFailed.load()) << "the port's write error leaves the state";
    EXPECT_EQ(bench.machine.PortTypeChanges(), (std::vector<int>{0, 2}));
    EXPECT_EQ(bench.machine.GetSerialPortType(), 2);
}

TEST_F(MovementTest, AMissingLineStillRunsTheTracesWithoutWriting)
{
    bench.machine.mDevice = "/nonexistent/ttyAMA3";
    bench.worker.Board().ClearLog();
    testing::internal::CaptureStdout();
    Start(0);
    // No letters will come to wait for, so the clock is moved a fixed way: 300 passes of 250 ms
    // are 75 seconds for the state.
    for (int pass = 0; pass < 300; ++pass) {
        mClock->AdvanceMs(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    StopAndJoin();
    // The worker is idle once the test has ended: the board can be read.
    EXPECT_GE(bench.worker.Board().TraceStarts(), 2);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(mFailed.load()) << mFailure;
    EXPECT_EQ(console.find("Write "), std::string::npos);
    EXPECT_EQ(console.find("Port closed"), std::string::npos);
}

// The program ends during the test: the exit stops the trace (as the cycle's exit
// does, through the worker's stop) and the test ends without waiting for its next
// second, which on this clock would never come.
TEST_F(MovementTest, AnExitEndsTheTestAtOnceAndGivesTheLineBackToDcs)
{
    bench.machine.mPortType.store(0);
    Start(3);
    ASSERT_GE(ReadLetters(2).size(), 2U);
    bench.AskExit();
    const bool ended = CycleTest::WaitUntil([&] { return mEnded.load(); }, 20000);
    // Only reached when the exit did not end the test: the clock is moved so that the thread can
    // be joined, and the ASSERT below then leaves before the second join, which would throw.
    if (!ended) {
        bench.status->SetStopRequested(true);
        StopAndJoin();
    }
    ASSERT_TRUE(ended) << "the test went on after the exit";
    mRunner.join();
    EXPECT_TRUE(mFailed.load()) << "the state ends with the exit";
    EXPECT_EQ(bench.machine.PortTypeChanges(), (std::vector<int>{0, 0})) << "the setting it had";
    EXPECT_EQ(bench.worker.Worker().GetQueueLength(), 0U) << "the worker let go of the trace";
}
