/*
 * Drives NPartCommand through a scripted command and checks when it may start, how a wait ends and
 * which exception reaches the caller. The fixture gives a test a fresh part; the test creates
 * commands on it, sets their script fields and calls Do, where true waits for the goal and false
 * does not. The script fields steer the overrides that the base class calls, and the counters show
 * which of them ran. Failures are compared as chains of keys with the outermost first, so the
 * nesting is part of what is checked.
 */
#include "tests/support/ScratchDir.h"
#include "tests/tracer/ErrorChain.h"
#include "tracer/NCycleStopException.h"
#include "tracer/NMachineInitException.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using TracerTest::KeyOf;
using TracerTest::ThrownChain;

namespace {

// ProbeId passes this object's address, which stays valid for the whole run because the object has
// static storage. Both names show up again in the part's title, as
// MSG_ID#ZDR_ProbePart_TITLE_PROBE.
const NUtils::NWClassID kProbeClass("ZDR", "ProbePart");

NUtils::NWStringID ProbeId(const char* key)
{
    return NUtils::NWStringID(&kProbeClass, key);
}

// A command whose goal, precondition and work the test decides.
class ProbeCommand : public NPartCommand {
public:
    explicit ProbeCommand(NPart& part) : NPartCommand(ProbeId("COMMAND_PROBE"), part.GetUID()) {}

    void ExecuteCommand() override
    {
        // Counted before the work runs, so an execution that throws still counts.
        ++mExecuted;
        if (mWork) {
            mWork();
        }
    }
    void InitIfNeeded() override {}
    void PostExecution() override { ++mPostExecuted; }
    // Throws only under mStrictGoal. Without it this check passes even short of the goal, and it
    // is CheckPrecondition that marks the command as not done.
    void CheckIsDone() override
    {
        if (mStrictGoal && !mGoalReached.load()) {
            throw NUtils::NWException(ProbeId("ERR_NOT_THERE"));
        }
    }
    // A refusal leaves before the done flag is touched. Otherwise an unreached goal clears the
    // flag, so a command with work left is not taken for a finished one.
    void CheckPrecondition() override
    {
        if (mRefuse) {
            throw NUtils::NWException(ProbeId("ERR_REFUSED"));
        }
        if (!mGoalReached.load()) {
            SetIsDone(false);
        }
    }
    int GetTimeoutValueMS() override { return mTimeoutMs; }
    void ExecuteStop() override { ++mStopped; }
    NUtils::NWStringID GetDoError() override { return ProbeId("ERR_DO"); }
    NUtils::NWStringID GetTimeoutError() override { return ProbeId("ERR_WAIT"); }

    // Atomic because a test sets it from a second thread while Do waits on the first.
    std::atomic<bool> mGoalReached{false};
    bool mStrictGoal = false;
    bool mRefuse = false;
    // Short, so that the timeout test ends quickly. Tests whose wait must end for another reason
    // raise it to 10000.
    int mTimeoutMs = 300;
    int mExecuted = 0;
    int mPostExecuted = 0;
    int mStopped = 0;
    std::function<void()> mWork;
};

class PartCommand : public testing::Test {
protected:
    // The part receives ownership, and the test keeps only a reference to the command. The Update
    // call brings mIsDone and mCanDo in line with the probe's fields before a test reads them.
    ProbeCommand& NewCommand()
    {
        auto* command = part.AddCommand(std::make_unique<ProbeCommand>(part));
        command->Update();
        return *command;
    }

    // Declared before part, so it is constructed first and destroyed after it.
    ZandorTest::ScratchDir scratch;
    NPart part{"PROBE", ProbeId("TITLE_PROBE"), "A"};
};

TEST_F(PartCommand, CommandThatIsDoneHasNothingToDo)
{
    ProbeCommand& command = NewCommand();
    // Changing the goal alone is not relied on to move the flags: Update follows before they are
    // read.
    command.mGoalReached = true;
    command.Update();
    EXPECT_TRUE(command.mIsDone.GetValue());
    EXPECT_FALSE(command.mCanDo.GetValue());

    // With mCanDo false because the command is done, Do returns quietly; it neither executes nor
    // throws.
    command.Do(true);
    EXPECT_EQ(command.mExecuted, 0);

    // The goal is still reached, yet this flag makes mCanDo true again and lets Do execute the
    // finished command.
    command.mExecuteWhenDone = true;
    command.Update();
    EXPECT_TRUE(command.mCanDo.GetValue());
    command.Do(true);
    EXPECT_EQ(command.mExecuted, 1);
    EXPECT_FALSE(command.mRunning.GetValue());
}

TEST_F(PartCommand, StoppedCommandRefusesUntilTheStopIsCleared)
{
    ProbeCommand& command = NewCommand();
    EXPECT_TRUE(command.mCanDo.GetValue());

    // A stop without a reason reaches the caller of Do as a bare NCycleStopException, not wrapped
    // in ERR_DO.
    command.Stop(nullptr);
    EXPECT_FALSE(command.mCanDo.GetValue());
    EXPECT_THROW(command.Do(false), NCycleStopException);

    const NUtils::NWException reason(std::string("spindle fault"));
    command.Stop(&reason);
    // The chain is followed down to the reason: ERR_DO has one cause, ERR_MACHINE_EXCEPTION, whose
    // single cause prints the same text as the reason given to Stop.
    try {
        command.Do(false);
        FAIL() << "a stopped command ran";
    } catch (const NCycleStopException&) {
        FAIL() << "a stop with a reason is the command's error";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(KeyOf(error), "ERR_DO");
        ASSERT_EQ(error.GetCauses().size(), 1U);
        const NUtils::NWException& stop = error.GetCauses().front();
        EXPECT_EQ(KeyOf(stop), "ERR_MACHINE_EXCEPTION");
        ASSERT_EQ(stop.GetCauses().size(), 1U);
        EXPECT_EQ(stop.GetCauses().front().ToString(), reason.ToString());
    }
    EXPECT_EQ(command.mExecuted, 0);

    // Clearing the stop makes mCanDo true again with no Update call in between.
    command.ClearStop();
    EXPECT_TRUE(command.mCanDo.GetValue());
    command.Do(false);
    EXPECT_EQ(command.mExecuted, 1);
}

TEST_F(PartCommand, SecondStartWhileRunningIsRefused)
{
    ProbeCommand& command = NewCommand();
    // The goal check now throws until the goal is reached, so Do(false) returns with the command
    // still marked as running.
    command.mStrictGoal = true;
    command.Do(false);
    ASSERT_TRUE(command.mRunning.GetValue()) << "not waited for and not there yet";
    EXPECT_FALSE(command.mCanDo.GetValue());

    EXPECT_EQ(ThrownChain([&command] { command.Do(false); }), (std::vector<std::string>{"ERR_DO", "ERR_RUNNING"}))
        << "started twice";
    EXPECT_EQ(command.mExecuted, 1);
}

TEST_F(PartCommand, WaitThatRunsOutOfTimeIsAFailure)
{
    ProbeCommand& command = NewCommand();
    // Taken before Do, so the measured time covers the whole wait.
    const auto start = std::chrono::steady_clock::now();
    // The goal stays false, so the wait lasts the full 300 ms. ERR_WAIT comes from GetTimeoutError
    // and sits between the command's own error and ERR_TIMEOUT.
    EXPECT_EQ(ThrownChain([&command] { command.Do(true); }),
              (std::vector<std::string>{"ERR_DO", "ERR_WAIT", "ERR_TIMEOUT"}))
        << "a command that never got done counted as done";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_FALSE(command.mRunning.GetValue());
    // A timed-out run ends without PostExecution; that hook is no general clean-up step.
    EXPECT_EQ(command.mPostExecuted, 0);
}

TEST_F(PartCommand, WaitEndsAsSoonAsTheGoalIsReached)
{
    ProbeCommand& command = NewCommand();
    command.mStrictGoal = true;
    command.mTimeoutMs = 10000;
    // The thread uses command by reference, so it is joined before the test returns.
    std::thread arrival([&command] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        command.mGoalReached = true;
        command.Update();
    });
    const auto start = std::chrono::steady_clock::now();

    command.Do(true);
    arrival.join();

    // The goal arrives after about 150 ms. Two seconds leaves room for a slow machine but is far
    // below the 10 s timeout, so passing means the wait ended early.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(command.mIsDone.GetValue());
    EXPECT_FALSE(command.mRunning.GetValue());
    EXPECT_EQ(command.mPostExecuted, 1);
}

TEST_F(PartCommand, StopFromAnotherThreadEndsTheWait)
{
    ProbeCommand& command = NewCommand();
    command.mStrictGoal = true;
    command.mTimeoutMs = 10000;
    std::thread stopper([&command] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        command.Stop(nullptr);
    });
    const auto start = std::chrono::steady_clock::now();

    // The exception is thrown in the waiting thread, although Stop was called in the other one.
    EXPECT_THROW(command.Do(true), NCycleStopException);
    stopper.join();

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(command.mStopped, 1) << "the running execution was asked to stop";
    EXPECT_FALSE(command.mRunning.GetValue());
}

TEST_F(PartCommand, FailuresArriveAsTheDoErrorExceptStopAndMachineInit)
{
    ProbeCommand& command = NewCommand();
    // An ordinary failure of the work becomes the cause of ERR_DO. The stop and machine-init
    // exceptions below keep their own type, so callers can tell them apart.
    command.mWork = [] { throw NUtils::NWException(ProbeId("ERR_STALLED")); };
    EXPECT_EQ(ThrownChain([&command] { command.Do(false); }), (std::vector<std::string>{"ERR_DO", "ERR_STALLED"}));
    EXPECT_FALSE(command.mRunning.GetValue());

    command.mWork = [] { throw NCycleStopException(); };
    EXPECT_THROW(command.Do(false), NCycleStopException);
    command.mWork = [] { throw NMachineInitException(NUtils::NWException(std::string("not homed"))); };
    EXPECT_THROW(command.Do(false), NMachineInitException);

    // The refusal comes before the work: mWork would still throw, but the count stays at 3 from
    // the three runs above.
    command.mRefuse = true;
    EXPECT_EQ(ThrownChain([&command] { command.Do(false); }), (std::vector<std::string>{"ERR_DO", "ERR_REFUSED"}));
    EXPECT_EQ(command.mExecuted, 3);
    EXPECT_FALSE(command.mRunning.GetValue());
}

TEST_F(PartCommand, StopHardwareRunsEveryStopCommandWhateverOneDoes)
{
    ProbeCommand& failing = NewCommand();
    ProbeCommand& working = NewCommand();
    ProbeCommand& other = NewCommand();
    failing.mIsStopCommand = true;
    working.mIsStopCommand = true;
    failing.mWork = [] { throw NUtils::NWException(std::string("no answer")); };

    // The failing command's exception neither leaves this call nor keeps the working one from
    // reaching PostExecution. The third command is not marked as a stop command and is left alone.
    part.StopHardware();

    EXPECT_EQ(failing.mExecuted, 1);
    EXPECT_EQ(working.mExecuted, 1);
    EXPECT_EQ(working.mPostExecuted, 1);
    EXPECT_EQ(other.mExecuted, 0);
}

TEST_F(PartCommand, PartShowsItsNameItsErrorAndItsPower)
{
    EXPECT_EQ(part.GetTranslatedName(), "MSG_ID#ZDR_ProbePart_TITLE_PROBE (PROBE)");
    EXPECT_EQ(part.mRevision.GetValue(), "A");
    EXPECT_TRUE(part.mVisible.GetValue());
    // Read before an error has been set: GetError still answers with the general machine
    // exception.
    EXPECT_EQ(KeyOf(part.GetError()), "ERR_MACHINE_EXCEPTION");

    part.SetError(NUtils::NWException(std::string("encoder lost")));
    EXPECT_TRUE(part.mHasError.GetValue());
    part.ClearError();
    EXPECT_FALSE(part.mHasError.GetValue());

    NBoolParam power;
    power.Init(false, "MainPower");
    // The part reads the line through this pointer, so changing power is enough to change what the
    // check does. Off gives MAIN_POWER_OFF with no cause beneath it.
    part.mMainPower = &power;
    EXPECT_EQ(ThrownChain([this] { part.CheckMainPowerLine(); }), std::vector<std::string>{"MAIN_POWER_OFF"});
    power.SetValue(true);
    EXPECT_NO_THROW(part.CheckMainPowerLine());
}

TEST_F(PartCommand, UnpoweredCommandCannotStart)
{
    ProbeCommand& command = NewCommand();
    NBoolParam power;
    power.Init(false, "MainPower");
    command.mMainPower = &power;
    // Update follows each change of the power line before mCanDo is read. The goal is unreached
    // throughout, so power alone decides the result.
    command.Update();
    EXPECT_FALSE(command.mCanDo.GetValue());
    power.SetValue(true);
    command.Update();
    EXPECT_TRUE(command.mCanDo.GetValue());
}

} // namespace
