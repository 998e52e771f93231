/*
 * Checks the axis parts in their two forms, one that reads encoders and jogs through the worker
 * and one whose moves are carried out by a simulator, and then the simulator by itself. A
 * simulated move queues a delayed command, the simulator's thread sets the position once the delay
 * has passed, and the waiting Do call returns or throws. The revision A tests put counts into
 * gEncoderData or the simulated board and read the converted position after SlowUpdate. Because
 * values change on other threads, the tests wait for a condition before they compare, and objects
 * a thread still uses must outlive it.
 */
#include "params/NBoolParam.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"
#include "tests/tracer/ErrorChain.h"
#include "tests/tracer/WorkerTestSupport.h"
#include "tracer/NAxisPart_RevA.h"
#include "tracer/NAxisPart_Simulated.h"
#include "tracer/NSimulator.h"
#include "tracer/NSimulatorCommand_SET_VALUE.h"
#include "tracer/SPILink.h"
#include "utils/NManualTickClock.h"
#include "utils/NThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using TracerTest::CauseChain;
using TracerTest::WaitUntil;
using TracerTest::WorkerOnSimulatedBoard;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the command with Do(true), which for a move returns after the move has ended or failed, and
// gives the keys of the error it threw.
std::vector<std::string> ErrorChainOf(NPartCommand& command)
{
    return TracerTest::ThrownChain([&command] { command.Do(true); });
}

// Counts the notifications of a parameter; read after a wait, on another thread.
class Arrivals : public NObserver {
public:
    // Called on the simulator's thread while the test thread reads the count, hence the atomic.
    void UpdateObserver(NObservable*, void*) override { mCount.fetch_add(1); }
    std::atomic<int> mCount{0};
};

// Statuses come first and settings after them with a prefix, so one comparison checks the kind and
// the order of the rows.
std::vector<std::string> Labels(const NPart& part)
{
    std::vector<std::string> labels;
    for (const auto& status : part.GetStatuses()) {
        labels.push_back(status->mLabel.GetKey());
    }
    for (const auto& setting : part.GetSettings()) {
        labels.push_back("setting " + setting->mLabel.GetKey());
    }
    return labels;
}

std::vector<std::string> ButtonKeys(const NPart& part)
{
    std::vector<std::string> keys;
    for (const NPartCommand* command : part.GetShownCommands()) {
        keys.push_back(command->GetTextId().GetKey());
    }
    return keys;
}

class AxisTest : public testing::Test {
protected:
    WorkerOnSimulatedBoard worker{true};
    // The fixture does not resume this simulator. Tests that move an axis make and resume one of
    // their own.
    NSimulator simulator;
};

class Axes : public AxisTest, public testing::WithParamInterface<const char*> {};

// The names are also the axes' UIDs and are compared as text, so "Carraige" must be written the
// same way everywhere.
INSTANTIATE_TEST_SUITE_P(Names, Axes, testing::Values("Size", "Bevel", "Axis", "Carraige"));

TEST_P(Axes, BothRevisionsHaveTheRowsAndCommandsOfTheirAxis)
{
    const std::string name = GetParam();
    const bool carriage = name == "Carraige";
    const auto real = NAxisPart_RevA::CreateIfRevMatch("A", name);
    const auto simulated = NAxisPart_Simulated::CreateIfRevMatch("A", &simulator, name);
    ASSERT_TRUE(real && simulated);

    std::vector<std::string> rows = {"REVISION", "ACTUAL_POSITION_MM", "setting TARGET_POSITION_MM",
                                     "setting INC_POSITION_MM"};
    std::vector<std::string> buttons = {"COMMAND_STOP", "COMMAND_INC_PLUS", "COMMAND_INC_MINUS"};
    // The carriage alone has switches and a movement test. Its switch rows stand before the common
    // ones, while its extra button comes last.
    if (carriage) {
        rows.insert(rows.begin(), {"RIGHT_SWITCH", "LEFT_SWITCH", "LENS_SWITCH"});
        buttons.push_back("COMMAND_MOVEMENT_TEST");
    }
    for (const NAxisPart* axis : {static_cast<const NAxisPart*>(real.get()), static_cast<const NAxisPart*>(simulated.get())}) {
        EXPECT_EQ(axis->GetUID(), name);
        EXPECT_EQ(Labels(*axis), rows);
        EXPECT_EQ(ButtonKeys(*axis), buttons);
        // GetCommands counts the commands of the axis and GetShownCommands its buttons, so equal
        // sizes mean that no command is hidden.
        EXPECT_EQ(axis->GetCommands().size(), buttons.size());
        EXPECT_TRUE(axis->mStop->mIsStopCommand);
        EXPECT_EQ(axis->mRightSwitch != nullptr, carriage);
        EXPECT_EQ(axis->GetTranslatedName(), name + " (" + name + ")");
    }
    EXPECT_EQ(real->mRevision.GetValue(), "A");
    EXPECT_FALSE(real->mHasBeenHomed.GetValue());
    EXPECT_EQ(simulated->mRevision.GetValue(), "Simulated");
    EXPECT_TRUE(simulated->mHasBeenHomed.GetValue());
    EXPECT_EQ(real->mIncPlus->GetParentPartName(), "NAxisPart_RevA");
    EXPECT_EQ(simulated->mIncPlus->GetParentPartName(), "NAxisPart_Simulated");
}

// Revision A's part accepts "B" for no axis, whereas the simulated one takes "A" and "B" alike and
// refuses "NONE".
TEST_F(AxisTest, RevisionDecidesWhichAxisIsMade)
{
    EXPECT_EQ(NAxisPart_RevA::CreateIfRevMatch("B", "Size"), nullptr);
    EXPECT_EQ(NAxisPart_Simulated::CreateIfRevMatch("NONE", &simulator, "Size"), nullptr);
    EXPECT_NE(NAxisPart_Simulated::CreateIfRevMatch("B", &simulator, "Size"), nullptr);
}

TEST_F(AxisTest, IncrementButtonTextIsLoggedOnOneLine)
{
    const auto axis = NAxisPart_Simulated::CreateIfRevMatch("A", &simulator, "Bevel");
    EXPECT_EQ(axis->mIncPlus->GetLogName(), "<Inc. Move (+)>");
    EXPECT_EQ(axis->mStop->GetLogName(), "<STOP>");
}

TEST_F(AxisTest, SimulatedIncrementMovesToTheTargetAfterTheSimulatorsDelay)
{
    // The simulator's thread ends before the axis it moves is gone.
    std::unique_ptr<NAxisPart_Simulated> axis;
    // It gets a thread name and a lock name of its own because the fixture's simulator exists at
    // the same time.
    NSimulator mover("MoveSimulator", "MoveSimulatorLock");
    mover.Resume();
    axis = NAxisPart_Simulated::CreateIfRevMatch("A", &mover, "Bevel");
    NPartCommand& plus = *axis->mIncPlus;
    // Target and actual position are both 0 after creation, so there is nothing to move. Setting
    // the target to 12.5 turns both flags round.
    EXPECT_TRUE(plus.mIsDone.GetValue()) << "at its target";
    EXPECT_FALSE(plus.mCanDo.GetValue());

    axis->mTargetPosition.SetValue(12.5);
    EXPECT_FALSE(plus.mIsDone.GetValue());
    EXPECT_TRUE(plus.mCanDo.GetValue());
    // Taken before the move is queued, so the measured time cannot be shorter than the simulator's
    // delay.
    const auto start = Clock::now();

    plus.Do(true);

    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(NAxisPart_Simulated::MOVE_DELAY_MS));
    EXPECT_DOUBLE_EQ(axis->mActualPosition.GetValue(), 12.5);
    EXPECT_TRUE(plus.mIsDone.GetValue());
    EXPECT_FALSE(plus.mRunning.GetValue());
}

// The stop removes the queued move before its delay is over. The position then stays at 0, the
// increment waits for -40 until it times out, and the chain names the failed move, the timeout and
// the missed target in that order.
TEST_F(AxisTest, SimulatedMoveCancelledByTheStopTimesOutAsAFailure)
{
    std::unique_ptr<NAxisPart_Simulated> axis;
    NSimulator mover("MoveSimulator", "MoveSimulatorLock");
    mover.Resume();
    axis = NAxisPart_Simulated::CreateIfRevMatch("A", &mover, "Axis");
    axis->mTargetPosition.SetValue(-40.0);
    std::thread stopper([&axis] {
        // Long enough for the move to be queued, and it must stay shorter than MOVE_DELAY_MS, or
        // the move would be applied before the stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        axis->mStop->Do(false);
    });

    const std::vector<std::string> chain = ErrorChainOf(*axis->mIncMinus);
    // ErrorChainOf has caught the expected exception, so this join is reached; destroying a thread
    // that was not joined would end the program.
    stopper.join();

    EXPECT_EQ(chain, (std::vector<std::string>{"ERR_UNABLE_TO_MOVE_TO", "ERR_TIMEOUT_MOVING_TO", "ERR_NOT_AT_TARGET"}));
    EXPECT_DOUBLE_EQ(axis->mActualPosition.GetValue(), 0.0);
    EXPECT_EQ(mover.GetCommandCount(), 0U);
}

// The command counts as done and cannot be started, yet calling Do on it must return without an
// error on both kinds of axis.
TEST_F(AxisTest, MovementTestIsDoneFromTheStart)
{
    for (const auto& axis :
         {std::unique_ptr<NAxisPart>(NAxisPart_Simulated::CreateIfRevMatch("A", &simulator, "Carraige")),
          std::unique_ptr<NAxisPart>(NAxisPart_RevA::CreateIfRevMatch("A", "Carraige"))}) {
        NPartCommand& test = *axis->mMovementTest;
        EXPECT_TRUE(test.mIsDone.GetValue());
        EXPECT_FALSE(test.mCanDo.GetValue());
        EXPECT_NO_THROW(test.Do(true));
    }
}

// A new axis offers no stop until mIsOn has been set. With the axis off, Do throws an error whose
// cause is ERR_AXIS_NOT_ON, and both carry the axis name as AXIS_ID; with it on, the stop runs.
TEST_F(AxisTest, RevisionAStopNeedsTheAxisOn)
{
    const auto axis = NAxisPart_RevA::CreateIfRevMatch("A", "Size");
    NPartCommand& stop = *axis->mStop;
    EXPECT_FALSE(stop.mCanDo.GetValue()) << "not updated at its creation";

    axis->mIsOn.SetValue(false);
    EXPECT_FALSE(stop.mCanDo.GetValue());
    try {
        stop.Do(false);
        FAIL();
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(CauseChain(error), (std::vector<std::string>{"ERR_UNABLE_TO_STOP", "ERR_AXIS_NOT_ON"}));
        EXPECT_EQ(error.GetMessage().GetVariables().GetTexts().at("AXIS_ID"), "Size");
        EXPECT_EQ(error.GetCauses().front().GetMessage().GetVariables().GetTexts().at("AXIS_ID"), "Size");
    }

    axis->mIsOn.SetValue(true);
    EXPECT_TRUE(stop.mCanDo.GetValue());
    EXPECT_NO_THROW(stop.Do(true));
}

struct EncoderCase {
    const char* name;
    int index;
    int32_t counts;
    double position;
};

// GoogleTest finds this by the argument's namespace and uses it to describe a failing case;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const EncoderCase& sample, std::ostream* out)
{
    *out << sample.name << " " << sample.counts << " counts";
}

class RevisionAPositions : public testing::TestWithParam<EncoderCase> {};

INSTANTIATE_TEST_SUITE_P(Conversions, RevisionAPositions,
                         testing::Values(EncoderCase{"Size", 2, 24998, 57.2954}, EncoderCase{"Axis", 1, 800, 10.0},
                                         EncoderCase{"Bevel", 3, 5013, 100.0}, EncoderCase{"Bevel", 3, -501, -9.994}));

TEST_P(RevisionAPositions, SlowUpdateConvertsItsEncoder)
{
    const EncoderCase& sample = GetParam();
    const auto axis = NAxisPart_RevA::CreateIfRevMatch("A", sample.name);
    // The encoder values are shared by the whole program. They are cleared here so that only the
    // axis's own index is set, and again at the end so that later tests do not see them.
    std::memset(gEncoderData, 0, sizeof(gEncoderData));
    gEncoderData[sample.index] = sample.counts;

    EXPECT_TRUE(axis->SlowUpdate(false));

    EXPECT_NEAR(axis->mActualPosition.GetValue(), sample.position, 0.0001);
    std::memset(gEncoderData, 0, sizeof(gEncoderData));
}

TEST(RevisionAAxis, CarriageReadsTheEncodersAndSwitchesThroughTheWorker)
{
    WorkerOnSimulatedBoard worker(false);
    worker.Start();
    worker.Board().SetEncoders({1234, 10, 20, 30});
    // 0x06 sets bits 1 and 2 and leaves bit 0 clear: the right and left switches read as true, the
    // lens switch as false.
    worker.Board().SetSwitches(0x06);
    const auto carriage = NAxisPart_RevA::CreateIfRevMatch("A", "Carraige");

    EXPECT_TRUE(carriage->SlowUpdate(false));

    EXPECT_DOUBLE_EQ(carriage->mActualPosition.GetValue(), 1234.0);
    EXPECT_FALSE(carriage->mLensSwitch->GetValue());
    EXPECT_TRUE(carriage->mRightSwitch->GetValue());
    EXPECT_TRUE(carriage->mLeftSwitch->GetValue());
}

TEST(RevisionAAxis, IncrementJogsOnTheWorkerAndAFailedJogIsAFailure)
{
    WorkerOnSimulatedBoard worker(false);
    worker.Start();
    worker.Board().SetEncoders({0, 0, 0, 1000});
    const auto bevel = NAxisPart_RevA::CreateIfRevMatch("A", "Bevel");
    // The simulated increment is blocked while the axis is at its target; this one is not.
    EXPECT_TRUE(bevel->mIncPlus->mCanDo.GetValue()) << "runs whatever the positions";

    bevel->mIncPlus->Do(true);
    int32_t target = 0;
    const auto sent = worker.Board().LastData(27);
    // The size is checked before the copy, and the optional before its size, so missing or short
    // data stops the test here.
    ASSERT_TRUE(sent && sent->size() == sizeof(target));
    std::memcpy(&target, sent->data(), sizeof(target));
    // The jog starts from the encoder's 1000 counts and adds 50, about one unit at Bevel's 50.13
    // counts per unit.
    EXPECT_EQ(target, 1050);
    EXPECT_TRUE(bevel->mIncPlus->mIsDone.GetValue());

    worker.Board().SetWriteFails(true);
    EXPECT_EQ(ErrorChainOf(*bevel->mIncMinus),
              (std::vector<std::string>{"ERR_UNABLE_TO_MOVE_TO", "ERR_BOARD_TRANSFER"}));
}

// The slower command is queued first, yet the flag with no delay must arrive before it: due time
// decides, not the order of adding.
TEST(Simulator, AppliesAValueOnlyOnceItsDelayHasPassed)
{
    NSimulator simulator;
    simulator.Resume();
    NIntParam count;
    count.Init(0, -100, 100, "Count");
    NBoolParam flag;
    flag.Init(false, "Flag");
    Arrivals countArrivals;
    Arrivals flagArrivals;
    count.AddObserver(&countArrivals);
    flag.AddObserver(&flagArrivals);
    const auto start = Clock::now();

    simulator.AddCommand(std::make_unique<NSimulatorCommand_SET_VALUE>("COUNT", 300, &count, 42));
    simulator.AddCommand(std::make_unique<NSimulatorCommand_SET_VALUE>("FLAG", 0, &flag, true));

    ASSERT_TRUE(WaitUntil([&] { return flagArrivals.mCount.load() == 1; }));
    EXPECT_EQ(countArrivals.mCount.load(), 0);
    ASSERT_TRUE(WaitUntil([&] { return countArrivals.mCount.load() == 1; }));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(count.GetValue(), 42);
    EXPECT_TRUE(flag.GetValue());
    EXPECT_EQ(simulator.GetCommandCount(), 0U);
    // The observers are declared after the parameters and so are destroyed first; they are taken
    // off before that.
    count.RemoveObserver(&countArrivals);
    flag.RemoveObserver(&flagArrivals);
}

// The simulator sleeps until its first command falls due on the tick clock: with a
// clock moved by hand a command is applied once the clock passed its delay, and a
// command queued meanwhile wakes it at once.
TEST(Simulator, FollowsTheTickClockAndWakesForEachNewCommand)
{
    const auto clock = std::make_shared<NManualTickClock>();
    NTickClock::Install(clock);
    NThread::ResetTimePoint();
    {
        NSimulator simulator;
        simulator.Resume();
        NIntParam late;
        late.Init(0, -100, 100, "Late");
        NIntParam soon;
        soon.Init(0, -100, 100, "Soon");

        // Due at 300. The clock then goes to 200, where the second command is added with no delay,
        // and at 201 only that one is due. A further 100 makes 301, past the first one's time.
        simulator.AddCommand(std::make_unique<NSimulatorCommand_SET_VALUE>("LATE", 300, &late, 7));
        clock->AdvanceMs(200);
        simulator.AddCommand(std::make_unique<NSimulatorCommand_SET_VALUE>("SOON", 0, &soon, 1));
        clock->AdvanceMs(1);
        ASSERT_TRUE(WaitUntil([&] { return soon.GetValue() == 1; }));
        EXPECT_EQ(late.GetValue(), 0) << "applied before its delay passed";

        clock->AdvanceMs(100);
        ASSERT_TRUE(WaitUntil([&] { return late.GetValue() == 7; }));
        EXPECT_EQ(simulator.GetCommandCount(), 0U);
    }
}

TEST(Simulator, CancelledCommandIsRemovedWithoutEffect)
{
    NSimulator simulator;
    simulator.Resume();
    NStringParam text;
    text.Init("before", "Text");
    simulator.AddCommand(std::make_unique<NSimulatorCommand_SET_VALUE>("MOVE_TO Size", 200, &text, "after"));

    simulator.CancelCommands("MOVE_TO Size");

    ASSERT_TRUE(WaitUntil([&] { return simulator.GetCommandCount() == 0; }));
    // The queue would also be empty after the command had been applied, so the test waits beyond
    // its 200 ms delay and then checks that the text is unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(text.GetValue(), "before");
}

} // namespace
