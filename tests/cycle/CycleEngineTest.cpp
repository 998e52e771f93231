/*
 * Drives a cycle thread with scripted first states, a test machine and a scripted operator, and
 * checks what comes out: the order of the states, the messages shown, the backups and the error
 * history file. A test prepares the shared status and machine, hands the first state to the rig's
 * Build, calls Start and then waits for a condition, since the results appear on the cycle's own
 * thread. Most tests set mResetDone before Build, which keeps the start-up reset out of the state
 * history. Stops, exits, commands and failed worker threads are then fed in, either from the
 * script on the cycle thread or from the test thread.
 */
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleExitException.h"
#include "cycle/READY.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tracer/NCycleStopException.h"
#include "tracer/NMachineInitException.h"
#include "utils/NManualTickClock.h"
#include "utils/NThread.h"
#include "utils/NTickClock.h"
#include "utils/NWTranslator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

using CycleTest::CycleRig;
using CycleTest::ScriptedOperator;
using CycleTest::ScriptedState;
using CycleTest::WaitUntil;
using NTracerCycleStates::READY;

namespace {

// A worker thread whose Execute fails, as a failing part thread does.
class FailingWorker final : public NThread {
public:
    // Only the pointer is kept, so the text must outlive the worker; the callers pass string
    // literals.
    explicit FailingWorker(const char* text) : NThread(this, 0, "FailingWorker"), mText(text) {}
    // The exception leaves Execute on the worker's thread. Tests wait for mErrorFlag before they
    // count on the error being stored.
    void Execute() override { throw NUtils::NWException(std::string(mText)); }

private:
    const char* mText;
    // Declared after mText, so it is built later and destroyed earlier; the text that Execute
    // reads is still there while this member goes away.
    NWorker mWorker{*this};
};

// A worker thread that fails with a long text: the error history's English copy of
// it takes a while to make.
class LongFailingWorker final : public NThread {
public:
    explicit LongFailingWorker(std::string text) : NThread(this, 0, "LongFailingWorker"), mText(std::move(text)) {}
    void Execute() override { throw NUtils::NWException(mText); }

private:
    // An owned copy, because the callers build this text at run time and pass a temporary.
    const std::string mText;
    NWorker mWorker{*this};
};

// The first state: runs the script once, then stays until a command or the script
// names a successor.
std::unique_ptr<ScriptedState> Scripted(CycleRig& rig, std::function<void(ScriptedState&)> execute)
{
    // The state gets the rig's status and a pointer to the rig's machine, so the rig has to
    // outlive it. Callers pass nullptr as the script when the state should do nothing but wait for
    // its successor.
    auto state = std::make_unique<ScriptedState>(rig.mStatus, &rig.mMachine);
    state->mExecute = std::move(execute);
    return state;
}

std::string ErrorHistory()
{
    // The file is read anew on each call, so a test can poll it while the cycle writes. Tests that
    // expect no error compare the result with an empty text.
    return CycleTest::LogText("logs/ErrorHistory.csv");
}

class CycleEngine : public testing::Test {
protected:
    // Must stay ahead of rig: members are destroyed in reverse order, so the cycle and its thread
    // are gone before the scratch directory is.
    ZandorTest::ScratchDir scratch;
    CycleRig rig;
};

} // namespace

TEST_F(CycleEngine, AFreshCycleResetsBeforeItIsReady)
{
    // mResetDone is left alone here, so the first READY cannot stay and has to go through the
    // reset.
    rig.Build(std::make_unique<READY>(rig.mStatus, &rig.mMachine, false));
    rig.Start();

    ASSERT_TRUE(rig.WaitForHistory(4));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "WAIT_FOR_RESET", "RESET", "READY"}));
    EXPECT_TRUE(rig.mStatus->mResetDone);
    EXPECT_EQ(rig.mOperator->Screens(), std::vector<int>{8}) << "RESET shows the home page";
    // Only a lower bound, since more than one step on the way may stop the parts; clearing,
    // checked next, has to happen exactly once.
    EXPECT_GE(rig.mMachine.mStopCalls.load(), 1);
    EXPECT_EQ(rig.mMachine.mClearCalls.load(), 1);
    EXPECT_TRUE(rig.mMachine.mPartsUpdate.load());
}

// READY is on display before the start-up's reset; the operator's press there runs
// once the reset is done, pressed before the first pass or while the reset runs.
static void PressWhileReadyWaitsForTheFirstReset(CycleRig& rig, bool duringReset)
{
    rig.Build(std::make_unique<READY>(rig.mStatus, &rig.mMachine, false));
    // The parameter is set before the command is sent, so the screen number is in place when the
    // cycle thread reads the command. The post does not wait, because before Start there is no
    // running thread that could take it.
    const auto press = [&] {
        rig.mCycle->GetCommand().intParameterA.SetValue(NTracerCycleState::SCREEN_CYCLE_READY);
        rig.mCycle->SendCommand(NCycleCommand::SHOW_SCREEN, false);
    };
    if (!duringReset) {
        press();
    }
    rig.Start();
    if (duringReset) {
        // Holds the press back until the reset state has been entered, so that it does not fall
        // into the first READY.
        ASSERT_TRUE(rig.WaitForState("RESET"));
        press();
    }
    // Four entries belong to the start-up and the fifth is the screen asked for. CYCLE_READY
    // earlier in the list would mean the press overtook the reset; a missing fifth entry would
    // mean it was lost.
    ASSERT_TRUE(rig.WaitForHistory(5));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"READY", "WAIT_FOR_RESET", "RESET", "READY", "CYCLE_READY"}));
}

TEST_F(CycleEngine, ACommandGivenBeforeTheFirstResetRunsAfterIt)
{
    PressWhileReadyWaitsForTheFirstReset(rig, false);
}

TEST_F(CycleEngine, ACommandGivenDuringTheFirstResetRunsAfterIt)
{
    PressWhileReadyWaitsForTheFirstReset(rig, true);
}

TEST_F(CycleEngine, StopReturnsToReadyAndSilentStopsShowNothing)
{
    // Marks the start-up reset as done, so that the history begins with the scripted state and a
    // later WAIT_FOR_RESET can only come from an error.
    rig.mStatus->mResetDone = true;
    // A state that leaves the stop request raised is stopped even without a throw.
    rig.Build(Scripted(rig, [](ScriptedState& state) { state.GetStatus()->SetStopRequested(true); }));
    rig.Start();

    ASSERT_TRUE(rig.WaitForState("READY"));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"ScriptedState", "READY"}));
    // The request must be used up on the way to READY; if it stayed raised, the next state would
    // be stopped as well.
    EXPECT_FALSE(rig.mStatus->IsStopRequested());
    EXPECT_TRUE(rig.mOperator->Questions().empty());
    // A stop still leaves a line in the error history, although it asks the operator nothing and
    // makes no backup.
    EXPECT_NE(ErrorHistory().find("Cycle Stop Exception"), std::string::npos);
    EXPECT_EQ(rig.mMachine.mBackups.load(), 0);
}

TEST_F(CycleEngine, AStopWhileWaitingForASuccessorReturnsToReady)
{
    rig.mStatus->mResetDone = true;
    // Without a script the state goes straight to waiting for a successor, which is where the stop
    // has to reach it.
    rig.Build(Scripted(rig, nullptr));
    rig.Start();
    ASSERT_TRUE(rig.WaitForState("ScriptedState"));

    rig.mCycle->Stop();
    ASSERT_TRUE(rig.WaitForState("READY"));
    EXPECT_GE(rig.mMachine.mStopCalls.load(), 1) << "the stop reached the machine";
}

TEST_F(CycleEngine, AMachineInitialisationFailureForcesAReset)
{
    rig.mStatus->mResetDone = true;
    CycleTest::TestPart part;
    rig.mMachine.mParts = {&part};
    rig.Build(Scripted(rig, [](ScriptedState&) {
        // The inner exception carries the text; the operator's question below shows it unchanged.
        throw NMachineInitException(NUtils::NWException(std::string("Spindle not homed")));
    }));
    rig.Start();

    ASSERT_TRUE(rig.WaitForState("READY"));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"ScriptedState", "WAIT_FOR_RESET", "RESET", "READY"}));
    EXPECT_EQ(part.mResetHookCalls.load(), 1);
    // The flag is still set although RESET has run and READY is on display again.
    EXPECT_TRUE(rig.mStatus->mResetRequired);
    EXPECT_EQ(rig.mOperator->Questions(), std::vector<std::string>{"Spindle not homed"});
}

TEST_F(CycleEngine, AProgramErrorIsShownLoggedBackedUpAndResets)
{
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, [](ScriptedState&) { throw NUtils::NWException(std::string("Spindle stalled")); }));
    rig.Start();

    ASSERT_TRUE(rig.WaitForState("READY"));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"ScriptedState", "WAIT_FOR_RESET", "RESET", "READY"}));
    const auto seen = rig.mOperator->SeenMessages();
    // Ends the test here if nothing was shown, because front() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().type, NCycleMessage::MSG_TYPE_ERROR);
    EXPECT_EQ(seen.front().buttons, NCycleMessage::MSG_BUTTONS_OK);
    EXPECT_EQ(rig.mMachine.mBackups.load(), 1);
    EXPECT_EQ(rig.mMachine.mLimitCalls.load(), 1) << "each error backup is followed by pruning";

    // The history file starts with its header, then one line per error.
    const std::string history = ErrorHistory();
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(history.rfind("Date,Time,Error(s)\n", 0), 0U) << history;
    // Start of the second line. The header has 18 characters and a line break, so this is 19 when
    // the header is right.
    const size_t line = history.find('\n') + 1;
    // With a header and no entry, line equals the size of the file, and the fixed positions read
    // below would not exist.
    ASSERT_LT(line, history.size());
    const std::string entry = history.substr(line);
    // The date with its comma takes 11 characters and the time with its comma 13, so the text
    // starts at 24; with the 16 of the message and its line break the entry has 40. As entry is
    // the whole rest of the file, this also shows that there is just one error line.
    EXPECT_EQ(entry.size(), std::string("MM/DD/YYYY,HH:MM:SS.mmm,").size() + std::string("Spindle stalled\n").size());
    EXPECT_EQ(entry.substr(24), "Spindle stalled\n");
    EXPECT_EQ(entry[2], '/');
    EXPECT_EQ(entry[10], ',');
}

// The program's orderly stop that comes during the error backup abandons it: the
// backup's watch says so. The Stop button does not, for it may be what dismissed the
// error, and the record of the error would go with it.
TEST_F(CycleEngine, TheExitAbandonsTheErrorBackupTheStopButtonDoesNot)
{
    rig.mStatus->mResetDone = true;
    // Each flag starts with the opposite of the value expected at the end, so the test fails if
    // the hook never runs.
    std::atomic<bool> atFirst{true};
    std::atomic<bool> afterTheStop{true};
    std::atomic<bool> afterTheExit{false};
    // Runs inside the backup on the cycle thread and asks the backup's watch three times:
    // untouched, after a stop request and after the end of the thread was asked for.
    rig.mMachine.mDuringBackup = [&](const std::function<bool()>& stop) {
        atFirst.store(stop());
        rig.mStatus->SetStopRequested(true);
        afterTheStop.store(stop());
        // On the cycle thread it only asks, as the program's end does from outside.
        rig.mCycle->EndThread();
        afterTheExit.store(stop());
    };
    rig.Build(Scripted(rig, [](ScriptedState&) { throw NUtils::NWException(std::string("Spindle stalled")); }));
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.mMachine.mBackups.load() == 1; }));
    // Called from outside, this waits for the thread to finish. The flags are then final, and
    // nothing uses the captured locals after the test returns.
    rig.mCycle->EndThread();
    EXPECT_FALSE(atFirst.load());
    EXPECT_FALSE(afterTheStop.load());
    EXPECT_TRUE(afterTheExit.load());
}

TEST_F(CycleEngine, ErrorBackupsAreLimitedSoThatAnErrorLoopCannotFillTheDisk)
{
    // This clock moves only when told to, so all the errors of the first round fall at the same
    // moment, however slowly the test runs.
    auto clock = std::make_shared<NManualTickClock>(5000000000LL);
    NTickClock::Install(clock);
    rig.mStatus->mResetDone = true;
    // Three worker threads failed: each WAIT_FOR_RESET is followed by one of their
    // errors and leads to the next one.
    FailingWorker first("worker one failed");
    FailingWorker second("worker two failed");
    FailingWorker third("worker three failed");
    for (FailingWorker* worker : {&first, &second, &third}) {
        worker->Resume();
    }
    // All three errors must be stored before the cycle starts. Otherwise a WAIT_FOR_RESET could
    // find none waiting and go on to RESET too early, and the history would be shorter.
    ASSERT_TRUE(WaitUntil([&] { return first.mErrorFlag.load() && second.mErrorFlag.load() && third.mErrorFlag.load(); }));
    rig.Build(Scripted(rig, [](ScriptedState&) { throw NUtils::NWException(std::string("first")); }));
    rig.Start();
    ASSERT_TRUE(rig.WaitForHistory(6));
    // The script's error leads to the first WAIT_FOR_RESET and the three worker errors to one more
    // each. The fourth finds no error left and leads to RESET: 1 + 1 + 3 + 1 = 6 entries.
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"ScriptedState", "WAIT_FOR_RESET", "WAIT_FOR_RESET",
                                                       "WAIT_FOR_RESET", "WAIT_FOR_RESET", "RESET"}));
    // A seventh entry shows that RESET is over and that no further error is on its way.
    ASSERT_TRUE(rig.WaitForHistory(7));
    EXPECT_EQ(rig.mOperator->Questions().size(), 4U) << "every error is still shown";
    // Four errors, one backup: the clock has not moved since the first, so the other three fall
    // within the interval.
    EXPECT_EQ(rig.mMachine.mBackups.load(), 1);

    // Once the interval has passed, an error is backed up again.
    clock->AdvanceMs(NCycle::ERROR_BACKUP_INTERVAL_MS);
    FailingWorker fourth("worker four failed");
    fourth.Resume();
    ASSERT_TRUE(WaitUntil([&] { return fourth.mErrorFlag.load(); }));
    // Set before the command is sent, so the cycle finds the flag in place when the command moves
    // it on.
    rig.mStatus->mResetRequired = true;
    rig.mCycle->GetCommand().intParameterA.SetValue(NTracerCycleState::SCREEN_JOB);
    rig.mCycle->SendCommand(NCycleCommand::SHOW_SCREEN, true);
    EXPECT_TRUE(WaitUntil([&] { return rig.mMachine.mBackups.load() == 2; }));
}

// The error history is written in English; the operator's language is the whole
// program's, and pages are built in it on other threads meanwhile.
TEST_F(CycleEngine, RecordingAnErrorInEnglishLeavesTheLanguageOfOtherThreadsAlone)
{
    // The language is static, shared by the cycle thread and the reader thread below.
    NUtils::NWTranslator::SetCurrentLanguage(NUtils::NWTranslator::GERMAN);
    rig.mStatus->mResetDone = true;
    constexpr int ERRORS = 4;
    std::vector<std::unique_ptr<LongFailingWorker>> workers;
    for (int n = 0; n < ERRORS; ++n) {
        // Each text is 1,048,576 copies of one letter, a to d for the four workers. The size
        // stretches the time spent on the English copy, which gives the reader a chance to catch a
        // changed language.
        workers.push_back(std::make_unique<LongFailingWorker>(std::string(1 << 20, static_cast<char>('a' + n))));
        workers.back()->Resume();
    }
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(workers.begin(), workers.end(), [](const auto& worker) { return worker->mErrorFlag.load(); });
    }));

    // Without a German table a text reads "#probe#" in German, "probe" in English.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> english{0};
    std::thread reader([&] {
        // Built on the reader's own thread, so the language setting is what it shares with the
        // recording.
        const NUtils::NWException probe(std::string("probe"));
        while (!done.load()) {
            if (probe.GetStringTranslatedForUI() == "probe") {
                english.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    });
    rig.Build(Scripted(rig, [](ScriptedState&) {}));
    rig.Start();
    // One line break for the header and one for each error, so 5 with four errors. The outcome is
    // kept in a variable, not asserted here, because the reader is still running.
    const bool recorded = WaitUntil([] {
        const std::string history = ErrorHistory();
        return static_cast<int>(std::count(history.begin(), history.end(), '\n')) >= ERRORS + 1;
    });
    // The reader must be joined before any ASSERT: a failed one returns at once, and destroying a
    // thread that is still joinable ends the whole program.
    done.store(true);
    reader.join();

    ASSERT_TRUE(recorded);
    // Without a single read the check for English below would pass without having tested anything.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(english.load(), 0) << "another thread read English while an error was recorded";
    const std::string history = ErrorHistory();
    // A run of 64 letters is enough to recognise the first worker's text without comparing a
    // million characters.
    EXPECT_NE(history.find(std::string(64, 'a')), std::string::npos) << "the history keeps the English text";
    // The German form would bring its # marks into the file, so none may be found.
    EXPECT_EQ(history.find("#"), std::string::npos);
}

TEST_F(CycleEngine, PartsThatDoNotStopAreShownAndTheResetFollows)
{
    rig.mStatus->mResetDone = true;
    // Every stop of the parts fails, the one the reset asks for and any later one.
    rig.mMachine.mStopFailures.store(1000);
    rig.Build(Scripted(rig, [](ScriptedState&) { throw NUtils::NWException(std::string("Spindle stalled")); }));
    rig.Start();

    // Only the first three entries are compared, since the cycle runs on and may add more before
    // the history is read.
    ASSERT_TRUE(rig.WaitForHistory(3));
    const auto history = rig.History();
    EXPECT_EQ(std::vector<std::string>(history.begin(), history.begin() + 3),
              (std::vector<std::string>{"ScriptedState", "WAIT_FOR_RESET", "RESET"}))
        << "the failed stop does not lead back into WAIT_FOR_RESET";
    // The second question comes from the failed stop in the reset and may appear after the history
    // has its third entry, so it needs a wait of its own.
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->Questions().size() >= 2; }));
    const auto questions = rig.mOperator->Questions();
    EXPECT_EQ(questions[0], "Spindle stalled");
    EXPECT_NE(questions[1].find("The machine could not be stopped"), std::string::npos) << questions[1];
    EXPECT_NE(questions[1].find("Timeout executing task"), std::string::npos) << "which stop failed, and why";
    EXPECT_EQ(rig.mMachine.mBackups.load(), 1) << "only the first failure went through the cycle's handler";
}

TEST_F(CycleEngine, AStopAskedOnAnotherThreadSurvivesPartsThatDoNotStop)
{
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, nullptr));
    rig.Start();
    ASSERT_TRUE(rig.WaitForState("ScriptedState"));

    // Armed only once the state waits, so that the single failure meets the stop asked for in the
    // next line and not an earlier one.
    rig.mMachine.mStopFailures.store(1);
    // The parts' failure must not come out in the thread that asked for the stop, and the request
    // itself must still take effect.
    EXPECT_NO_THROW(rig.mCycle->Stop());
    ASSERT_TRUE(rig.WaitForState("READY"));
}

TEST_F(CycleEngine, AnOrderlyEndOfTheProgramIsNoError)
{
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, nullptr));
    rig.Start();
    ASSERT_TRUE(rig.WaitForState("ScriptedState"));

    // Capturing starts once the state is waiting, so what is printed belongs to the end of the
    // cycle.
    testing::internal::CaptureStdout();
    // Destroying the cycle is the orderly end: the thread is ended while its state still waits for
    // a successor.
    rig.mCycle.reset();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Exception executing"), std::string::npos) << printed;
    EXPECT_EQ(ErrorHistory(), "") << "no error line for a requested end";
}

// A state may end the cycle it runs in: that is an orderly end too, and whoever ends
// the cycle after it still waits until the thread is gone.
TEST_F(CycleEngine, AStateThatEndsItsOwnCycleEndsItInOrder)
{
    rig.mStatus->mResetDone = true;
    // Runs on the cycle thread, which cannot wait for itself, so the call only asks for the end
    // and returns.
    rig.Build(Scripted(rig, [this](ScriptedState&) { rig.mCycle->EndThread(); }));
    rig.Start();
    // Makes sure that the script's own request came first, so the call below is really the second
    // one.
    ASSERT_TRUE(WaitUntil([&] { return rig.mCycle->IsExiting(); }));

    // This call waits for the thread, which is why HasEnded can be checked right after it without
    // polling.
    rig.mCycle->EndThread();
    EXPECT_TRUE(rig.mCycle->HasEnded());
    EXPECT_EQ(ErrorHistory(), "") << "no error line for a requested end";
}

TEST_F(CycleEngine, StandardAndUnknownExceptionsShowTheHaltedCycleText)
{
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, [](ScriptedState&) { throw std::runtime_error("bad\nthings"); }));
    rig.Start();
    ASSERT_TRUE(rig.WaitForState("READY"));

    const auto seen = rig.mOperator->SeenMessages();
    ASSERT_FALSE(seen.empty());
    // Other than an NWException, which is shown as an error with an OK button, this text has no
    // buttons. It waits for no answer, and the cycle gets back to READY by itself.
    EXPECT_EQ(seen.front().type, NCycleMessage::MSG_TYPE_INPUT);
    EXPECT_EQ(seen.front().buttons, NCycleMessage::MSG_BUTTONS_NONE);
    EXPECT_EQ(seen.front().text, "An unhandled std::exception occurred.\r\n\r\nState:\r\nScriptedState\r\n\r\n"
                                 "Exception:\r\nbad\nthings\r\n\r\nCycle is halted.");
    // The line break is dropped and not replaced by a space: "bad\nthings" becomes "badthings".
    // Left in, it would split the entry into two lines of the file.
    EXPECT_NE(ErrorHistory().find(",badthings\n"), std::string::npos) << "a multi-line text is one line";
}

TEST_F(CycleEngine, AnUnknownExceptionShowsNoExceptionPart)
{
    rig.mStatus->mResetDone = true;
    // An int is not a std::exception and has no text to show, so the message goes from the state
    // straight to the closing line.
    rig.Build(Scripted(rig, [](ScriptedState&) { throw 42; }));
    rig.Start();
    ASSERT_TRUE(rig.WaitForState("READY"));

    const auto seen = rig.mOperator->SeenMessages();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().text, "An unhandled <unknown> occurred.\r\n\r\nState:\r\nScriptedState\r\n\r\nCycle is halted.");
    EXPECT_NE(ErrorHistory().find(",Unknown\n"), std::string::npos);
}

TEST_F(CycleEngine, StoredWorkerErrorsAreRethrownOnePerState)
{
    rig.mStatus->mResetDone = true;
    FailingWorker first("first worker failed");
    FailingWorker second("second worker failed");
    first.Resume();
    second.Resume();
    // Both errors have to be stored before the cycle starts, or the states in which they surface
    // would depend on timing.
    ASSERT_TRUE(WaitUntil([&] { return first.mErrorFlag.load() && second.mErrorFlag.load(); }));

    rig.Build(Scripted(rig, nullptr));
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->Questions().size() >= 2; }));
    ASSERT_TRUE(rig.WaitForState("READY"));
    const auto questions = rig.mOperator->Questions();
    EXPECT_EQ(questions[0], "first worker failed");
    EXPECT_EQ(questions[1], "second worker failed");
    const auto history = rig.History();
    // Guards the three indexed reads that follow; READY and others may come after them.
    ASSERT_GE(history.size(), 3U);
    EXPECT_EQ(history[0], "ScriptedState");
    EXPECT_EQ(history[1], "WAIT_FOR_RESET") << "the first error after the first state";
    EXPECT_EQ(history[2], "WAIT_FOR_RESET") << "the second after the next";
}

TEST_F(CycleEngine, AnExitEndsTheThread)
{
    // The flag is static and outlives the states, so a value left by an earlier test in the same
    // process has to be cleared first.
    ScriptedState::mExitHandled.store(false);
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, [](ScriptedState&) { throw NCycleExitException(); }));
    rig.Start();

    ASSERT_TRUE(WaitUntil([&] { return rig.mCycle->HasEnded(); }));
    EXPECT_TRUE(ScriptedState::mExitHandled.load());
    // No state is left once the thread has ended, and the exit request must not stay behind
    // either.
    EXPECT_EQ(rig.CurrentState(), "");
    EXPECT_FALSE(rig.mStatus->IsExitRequested());
    // An exit thrown by a state is recorded, whereas an end asked for through EndThread leaves the
    // history empty.
    EXPECT_NE(ErrorHistory().find("A cycle exit has been requested."), std::string::npos);
}

TEST_F(CycleEngine, ExitRequestedWhileWaitingForASuccessorEndsTheCycle)
{
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, nullptr));
    rig.Start();
    ASSERT_TRUE(rig.WaitForState("ScriptedState"));
    // Only the flag on the status is set and EndThread is not called, so the waiting cycle has to
    // notice the flag by itself.
    rig.mStatus->SetExitRequested(true);
    EXPECT_TRUE(WaitUntil([&] { return rig.mCycle->HasEnded(); }));
}

namespace {

// A menu state sleeps until the command's doorbell rings: each thing that changes
// what the cycle looks at while it waits must ring it, or the cycle never sees it (a
// handed work that is never run leaves its caller waiting: the test then times out).
struct WakingRequest {
    // Names the case; PrintTo writes it into the test output.
    const char* what;
    // Called on the test thread while the cycle sleeps.
    std::function<void(CycleRig&)> ask;
    // Polled until it holds, so it may be called many times and must not change anything.
    std::function<bool(CycleRig&)> answered;
};

// GoogleTest finds this function through the namespace of its argument. Without it a parameter of
// this type would be printed as raw bytes.
void PrintTo(const WakingRequest& request, std::ostream* out)
{
    *out << request.what;
}

class CycleMenuWait : public CycleEngine, public testing::WithParamInterface<WakingRequest> {};

TEST_P(CycleMenuWait, AStateThatWaitsOnlyForACommandWakesForTheRequest)
{
    rig.mStatus->mResetDone = true;
    auto state = Scripted(rig, nullptr);
    // Lets the state sleep until it is woken instead of looking around at intervals; a request
    // that fails to ring would go unnoticed.
    state->mWaitsOnlyForCommand = true;
    state->mNext = [](ScriptedState& self, NCycleCommand* command) -> std::unique_ptr<NCycleState> {
        // Null means no successor yet: a wake-up that brought no command leaves the state where it
        // is.
        if (!command->IsWaiting()) {
            return nullptr;
        }
        // The command's id is not looked at; any command is taken and leads to READY.
        command->Take();
        return std::make_unique<READY>(self.GetTracerStatus(), self.GetMachinePointer(), false);
    };
    rig.Build(std::move(state));
    rig.Start();
    ASSERT_TRUE(rig.WaitForState("ScriptedState"));
    // Work that does nothing is run only when the cycle is ready for it, so a true result shows
    // that the state is past its script and waiting.
    ASSERT_TRUE(WaitUntil([&] { return rig.mCycle->RunOnCycle([](NCycleState&) {}); }))
        << "the cycle waits for its successor";

    GetParam().ask(rig);
    EXPECT_TRUE(WaitUntil([&] { return GetParam().answered(rig); }));
}

bool BackAtReady(CycleRig& rig)
{
    return rig.mCycle->GetStatus().CycleState.GetValue() == "READY";
}

// Stop is tried through the cycle and through the bare status flag, as both must wake the sleeper.
// The check of the last case is constant because its request returns only after the work was run;
// a missed wake-up would show as a call that never comes back.
INSTANTIATE_TEST_SUITE_P(
    Requests, CycleMenuWait,
    testing::Values(
        WakingRequest{"a command", [](CycleRig& r) { r.mCycle->SendCommand(NCycleCommand::START_PROCESS, false); },
                      BackAtReady},
        WakingRequest{"a stop", [](CycleRig& r) { r.mCycle->Stop(); }, BackAtReady},
        WakingRequest{"a stop set on the status", [](CycleRig& r) { r.mStatus->SetStopRequested(true); },
                      BackAtReady},
        WakingRequest{"an exit set on the status", [](CycleRig& r) { r.mStatus->SetExitRequested(true); },
                      [](CycleRig& r) { return r.mCycle->HasEnded(); }},
        WakingRequest{"work handed over",
                      [](CycleRig& r) { EXPECT_TRUE(r.mCycle->RunOnCycle([](NCycleState&) {})); },
                      [](CycleRig&) { return true; }}));

} // namespace

TEST_F(CycleEngine, NoMessagePageEndsTheCycle)
{
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, [](ScriptedState& state) {
        NCycleMessage question;
        question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        state.SendCycleMessage(question);
    }));
    // Both steps come before Start, so the question posted by the state finds nobody observing the
    // message.
    rig.mOperator->Detach();
    rig.mCycle->GetMessage().RemoveObserver(rig.mOperator.get());
    rig.Start();
    // With nobody there to answer, the cycle has to end instead of waiting for a reply.
    EXPECT_TRUE(WaitUntil([&] { return rig.mCycle->HasEnded(); }));
    EXPECT_NE(ErrorHistory().find("No Message Observer (UI)"), std::string::npos);
}

TEST_F(CycleEngine, AStopWhileAQuestionWaitsAbortsBothMessages)
{
    rig.mStatus->mResetDone = true;
    // Stays at -1 if the question never ends with a stop exception, which the check at the end
    // would then show.
    std::atomic<int> answerState{-1};
    rig.Build(Scripted(rig, [&](ScriptedState& state) {
        NCycleMessage question;
        question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_YES_NO);
        try {
            state.SendCycleMessage(question);
        } catch (const NCycleStopException&) {
            // The question is a local of the script, so its state is noted here before unwinding
            // destroys it. The rethrow matters: swallowed, the stop would let the state go on.
            answerState.store(question.GetState());
            throw;
        }
    }));
    // Makes the operator hold the question instead of answering it; IsHolding tells when it is on
    // display.
    rig.mOperator->Script({NCycleMessage::RES_OK, "", true});
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->IsHolding(); }));

    rig.mStatus->SetStopRequested(true);
    ASSERT_TRUE(rig.WaitForState("READY"));
    EXPECT_EQ(answerState.load(), NCycleMessage::STATE_ABORTED);
}

// The program ending while a question waits: nothing of the state after the
// question runs, and the question carries no answer, not even one it held before.
TEST_F(CycleEngine, AnExitWhileAQuestionWaitsEndsTheStateWithoutAnAnswer)
{
    rig.mStatus->mResetDone = true;
    std::atomic<int> answerState{-1};
    std::atomic<int> response{-1};
    std::atomic<bool> wentOn{false};
    ScriptedState::mExitHandled.store(false);
    rig.Build(Scripted(rig, [&](ScriptedState& state) {
        NCycleMessage question;
        question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_YES_NO);
        // An answer is put in beforehand, so that RES_NONE at the end proves it was removed and
        // not merely never set.
        question.responseId.SetValue(NCycleMessage::RES_YES);
        try {
            state.SendCycleMessage(question);
        } catch (const NCycleExitException&) {
            answerState.store(question.GetState());
            response.store(question.responseId.GetValue());
            throw;
        }
        // Reached only if SendCycleMessage returned normally, as though the question had been
        // answered.
        wentOn.store(true);
    }));
    rig.mOperator->Script({NCycleMessage::RES_OK, "", true});
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->IsHolding(); }));
    // Returns once the thread is gone, so the values noted by the script can be checked without
    // further waiting.
    rig.mCycle->EndThread();
    EXPECT_TRUE(rig.mCycle->HasEnded());
    EXPECT_EQ(answerState.load(), NCycleMessage::STATE_ABORTED);
    // The cycle's own message is a separate object from the script's question, and both have to
    // end as aborted.
    EXPECT_EQ(rig.mCycle->GetMessage().GetState(), NCycleMessage::STATE_ABORTED);
    EXPECT_EQ(response.load(), NCycleMessage::RES_NONE);
    EXPECT_FALSE(wentOn.load()) << "the state does not go on after the question";
    EXPECT_TRUE(ScriptedState::mExitHandled.load());
    EXPECT_EQ(ErrorHistory().find("Exception"), std::string::npos) << "an orderly end: " << ErrorHistory();
}

// A page's question that the cycle posts for it (the restart after an update): the
// exit ends it unanswered, and the page learns so without the cycle's exception.
TEST_F(CycleEngine, AQuestionHandedToTheCycleIsNoAnswerWhenTheExitCutsItShort)
{
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, [](ScriptedState&) {}));
    rig.mOperator->Script({NCycleMessage::RES_OK, "", true});
    rig.Start();
    ASSERT_TRUE(rig.WaitForHistory(1));
    NCycleMessage question;
    question.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    // RunOnCycle blocks until the work is finished, and the work waits for an answer, so the call
    // needs its own thread. The future is declared after the question it refers to; its destructor
    // waits for the task, so the question is still there even if an ASSERT leaves early.
    auto asked = std::async(std::launch::async, [&] {
        return rig.mCycle->RunOnCycle([&](NCycleState& current) { current.SendCycleMessage(question); });
    });
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->IsHolding(); }));
    rig.mCycle->EndThread();
    // Starts as true, so only a false returned by RunOnCycle can satisfy the check.
    bool ran = true;
    // get() throws again whatever the task threw, so this also shows that the cycle's exit
    // exception did not reach the caller.
    EXPECT_NO_THROW(ran = asked.get());
    EXPECT_FALSE(ran);
    EXPECT_TRUE(question.IsAborted());
    EXPECT_FALSE(question.IsAnswered());
    EXPECT_EQ(question.responseId.GetValue(), NCycleMessage::RES_NONE);
}

TEST_F(CycleEngine, CommandsAreDroppedOnlyWhileAQuestionWaits)
{
    rig.mStatus->mResetDone = true;
    std::atomic<bool> noticeShown{false};
    // The script passes through two phases: first a question that blocks commands, then a notice
    // that does not.
    auto first = Scripted(rig, [&](ScriptedState& state) {
        NCycleMessage question;
        question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        state.SendCycleMessage(question);
        // A notice without buttons stays on display but asks nothing.
        NCycleMessage notice;
        notice.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
        notice.text.SetValue("Connecting...");
        state.SendCycleMessage(notice);
        noticeShown.store(true);
    });
    // Takes each command that waits, but only RESET_MACHINE leads on to READY; after another one
    // the state stays.
    first->mNext = [](ScriptedState& state, NCycleCommand* command) -> std::unique_ptr<NCycleState> {
        if (!command->IsWaiting()) {
            return nullptr;
        }
        // Read before Take, so the choice below does not depend on what taking does to the
        // command.
        const int id = command->commandId.GetValue();
        command->Take();
        return id == NCycleCommand::RESET_MACHINE
                   ? std::make_unique<READY>(state.GetTracerStatus(), state.GetMachinePointer(), false)
                   : nullptr;
    };
    rig.Build(std::move(first));
    rig.mOperator->Script({NCycleMessage::RES_OK, "", true});
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->IsHolding(); }));

    NCycleCommand& command = rig.mCycle->GetCommand();
    rig.mCycle->SendCommand(NCycleCommand::RESET_MACHINE, false);
    // The refused command must leave no trace: no id, nothing waiting and no new-command mark that
    // could be acted on once the question is answered.
    EXPECT_EQ(command.commandId.GetValue(), 0) << "refused while the question waits";
    EXPECT_FALSE(command.IsWaiting());
    EXPECT_FALSE(command.newCommand.GetValue());

    // Answers the held question; the script goes on to the notice and sets noticeShown.
    rig.mOperator->Release(NCycleMessage::RES_OK);
    ASSERT_TRUE(WaitUntil([&] { return noticeShown.load(); }));
    EXPECT_EQ(rig.mStatus->StateInfo.GetValue(), "Connecting...");
    // The same command as before, now accepted, so what made the difference was the waiting
    // question.
    rig.mCycle->SendCommand(NCycleCommand::RESET_MACHINE, true);
    EXPECT_TRUE(rig.WaitForState("READY")) << "a notice without buttons does not block commands";
}

TEST_F(CycleEngine, AWaitingPostReturnsWithoutPostingOnceTheCycleHasEnded)
{
    rig.mStatus->mResetDone = true;
    rig.Build(Scripted(rig, [](ScriptedState&) { throw NCycleExitException(); }));
    NCycleCommand& command = rig.mCycle->GetCommand();
    // Posted before the start and never taken, because the state exits first. It stays in the
    // command as a marker for the check at the end.
    rig.mCycle->SendCommand(NCycleCommand::START_PROCESS, false);
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.mCycle->HasEnded(); }));

    // A waiting post to a cycle that has ended would find nobody to take the earlier command, so
    // it has to return by itself.
    rig.mCycle->SendCommand(NCycleCommand::SAVE_PROCESS, true);
    // Still the marker's id: SAVE_PROCESS was not written over it.
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::START_PROCESS);
}

TEST(CycleEngineLife, DestroyingACycleThatNeverRanReturnsPromptly)
{
    // This test has no fixture, so it keeps the same order itself: the directory first, then the
    // rig, which is destroyed before it.
    ZandorTest::ScratchDir scratch;
    CycleRig rig;
    // Start is deliberately not called, so the thread never runs its work and cannot report an
    // end.
    rig.Build(std::make_unique<READY>(rig.mStatus, &rig.mMachine, false));
    const auto start = std::chrono::steady_clock::now();
    rig.mCycle.reset();
    // The generous limit tells a prompt return from waiting for a thread that will never finish;
    // the steady clock is not affected by changes of the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
