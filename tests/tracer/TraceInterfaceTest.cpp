/*
 * Drives the tracer's worker through its command queue and checks what follows in three places:
 * the simulated board's log, the core's global records, and the sender that queued the command. A
 * command goes in through ExecuteCommand, whose second argument chooses between waiting for its
 * end and returning at once. A command stays in the queue while it runs, so a queue length of 0
 * means that nothing is pending or running. The later tests call TraceInterface's static readers
 * and setters, which work on the core's globals and in places need no worker. Those globals
 * outlive a test, so each test sets the ones it depends on.
 */
#include "tests/tracer/ErrorChain.h"
#include "tests/tracer/WorkerTestSupport.h"
#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/SPILink.h"
#include "tracer/TraceInterface.h"
#include "tracer/TracerRecords.h"
#include "utils/NManualTickClock.h"
#include "utils/NThread.h"
#include "utils/NTickClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

using TracerTest::Command;
using TracerTest::KeyOf;
using TracerTest::ThrownChain;
using TracerTest::MillisecondsSince;
using TracerTest::WaitUntil;
using TracerTest::WorkerOnSimulatedBoard;

namespace {

using Clock = std::chrono::steady_clock;

// The bytes come in the host's own order, which has to match the board's for a comparison to hold.
// On a little-endian host 450 (0x1C2) gives C2 01 00 00.
std::vector<uint8_t> BytesOf(int32_t value)
{
    std::vector<uint8_t> bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// A command that keeps the worker busy for a while: a trace on the board, one
// simulated command otherwise.
std::shared_ptr<TRACER_COMMAND> Blocker(WorkerOnSimulatedBoard& fixture)
{
    // The command is only built here. The caller still has to queue it, and has to do so before
    // the commands it is meant to hold up.
    if (fixture.Simulation()) {
        return Command(TraceInterface::READ_ENCODERS);
    }
    // The board needs a frame to feel before a trace can run on it, so the model is set before the
    // command is handed out.
    fixture.ModelCircleFrame();
    return Command(TraceInterface::TRACE, 2);
}

// The commands the board saw among the given ones, in arrival order.
std::vector<uint8_t> Among(const NSimulatedBoard& board, std::initializer_list<uint8_t> wanted)
{
    // Repeats are kept and the order of the wanted list plays no part: a log of 128, 17, 5, 128
    // filtered by {17, 128} gives 128, 17, 128.
    std::vector<uint8_t> seen;
    for (const uint8_t command : board.CommandBytes()) {
        if (std::find(wanted.begin(), wanted.end(), command) != wanted.end()) {
            seen.push_back(command);
        }
    }
    return seen;
}

// The parameter goes straight to the fixture, where true means simulation without a board. Each
// test gets a fixture of its own, and it has to call Start() itself, which leaves a test free to
// queue commands before the worker runs.
class WorkerInBothModes : public testing::TestWithParam<bool> {
protected:
    WorkerOnSimulatedBoard fixture{GetParam()};
};

// The last argument names the runs, so a failure reads as Simulation or Board instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(Modes, WorkerInBothModes, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& mode) { return mode.param ? "Simulation" : "Board"; });

TEST_P(WorkerInBothModes, CommandsQueuedFromSeveralThreadsRunOneAtATimeInOrder)
{
    TraceInterface& worker = fixture.Start();
    // Start-up has already talked to the board. Without clearing the log its bytes would mix with
    // those of the queued commands, and the checks on the last two bytes and on the order would
    // prove less.
    fixture.Board().ClearLog();
    const auto blocker = Blocker(fixture);
    worker.ExecuteCommand(blocker, false);

    // Each sender is a thread of its own; each has queued before the next starts.
    const std::vector<int32_t> ids = {TraceInterface::LEAVE_BEVEL_CAPTURE, TraceInterface::ENTER_BEVEL_CAPTURE,
                                      TraceInterface::CONFIRM_BEVEL, TraceInterface::CLEAR_BOARD_AND_HOME};
    std::vector<std::shared_ptr<TRACER_COMMAND>> queued = {blocker};
    for (const int32_t id : ids) {
        queued.push_back(Command(id));
        // The lambda holds its own copy of the shared pointer, because the vector may move its
        // elements when it grows. The join fixes the queue order, and it is short since the sender
        // does not wait for its command to run.
        std::thread sender([&worker, command = queued.back()] { worker.ExecuteCommand(command, false); });
        sender.join();
    }

    // Every command reaches the front once, alone and in turn.
    std::vector<std::shared_ptr<TRACER_COMMAND>> fronts;
    // The polling predicate also records: it notes each command it finds at the front. A command
    // that comes and goes between two polls leaves no entry, which is why the recorded list is
    // compared only in simulation, where a command lasts long enough to be seen.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& command : queued) {
                // Pointers are compared, not ids. A command seen at the front in many polls in a
                // row is noted once, while one that came back to the front later would be noted
                // again and make the lists differ.
                if (worker.IsCommandActive(command) && (fronts.empty() || fronts.back() != command)) {
                    fronts.push_back(command);
                }
            }
            return worker.GetQueueLength() == 0;
        },
        30000));
    if (fixture.Simulation()) {
        EXPECT_EQ(fronts, queued);
        EXPECT_TRUE(fixture.Board().Commands().empty());
    } else {
        const std::vector<uint8_t> sent = fixture.Board().CommandBytes();
        // One byte for each of the three bevel commands, in the order they were queued: 61 for
        // leaving the capture, 60 for entering it, 62 for confirming.
        EXPECT_EQ(Among(fixture.Board(), {61, 60, 62}), (std::vector<uint8_t>{61, 60, 62}));
        const auto lastTraceStart = std::find(sent.rbegin(), sent.rend(), 36);
        const auto firstOfTheOthers = std::find(sent.begin(), sent.end(), 61);
        // Without this check a log with no 36 would pass the next one unnoticed, since the base of
        // rend() is begin() and the distance would be 0.
        ASSERT_NE(lastTraceStart, sent.rend());
        // The base of a reverse iterator points one past its element. With the last 36 at index 7
        // the left side is 8, so the first 61 has to lie at index 9 or later, after the whole
        // trace.
        EXPECT_LT(std::distance(sent.begin(), lastTraceStart.base()), std::distance(sent.begin(), firstOfTheOthers));
        // Stepping two back from the end is defined only with at least two bytes in the log.
        ASSERT_GE(sent.size(), 2U);
        // The clear-and-home command was queued last, so its closing pair 76, 48 has to end the
        // log.
        EXPECT_EQ(std::vector<uint8_t>(sent.end() - 2, sent.end()), (std::vector<uint8_t>{76, 48}));
    }
}

TEST_P(WorkerInBothModes, WaitingSenderReturnsOnlyOnceItsOwnCommandHasRun)
{
    TraceInterface& worker = fixture.Start();
    fixture.Board().ClearLog();
    const auto blocker = Blocker(fixture);
    worker.ExecuteCommand(blocker, false);
    const auto mine = Command(TraceInterface::LEAVE_BEVEL_CAPTURE);
    // The clock starts with the blocker already queued, so the measured time covers what is left
    // of the blocker and then the sender's own command.
    const auto start = Clock::now();

    worker.ExecuteCommand(mine, true);

    EXPECT_EQ(worker.GetQueueLength(), 0U);
    EXPECT_FALSE(mine->HasFailed());
    if (fixture.Simulation()) {
        // 380 is twice the 190 ms that the simulated store test expects of a single command, so
        // the wait has to span the blocker and the sender's own command.
        EXPECT_GE(MillisecondsSince(start), 380);
    } else {
        EXPECT_EQ(fixture.Board().CountOf(61), 1U);
        // One trace of the circle frame starts twice, so a count of 2 shows that the blocker got
        // to its second start before the waiting sender returned.
        EXPECT_EQ(fixture.Board().TraceStarts(), 2);
    }
}

TEST_P(WorkerInBothModes, DroppedDuplicateWaitsForItsQueuedTwin)
{
    TraceInterface& worker = fixture.Start();
    fixture.Board().ClearLog();
    const auto blocker = Blocker(fixture);
    worker.ExecuteCommand(blocker, false);
    const auto twin = Command(TraceInterface::CONFIRM_BEVEL);
    worker.ExecuteCommand(twin, false);

    // This is a new object with an id that is already waiting in the queue. It is dropped, so its
    // own end can never come, and the wait has to attach to the queued twin instead.
    worker.ExecuteCommand(Command(TraceInterface::CONFIRM_BEVEL), true);

    // The twin was the last one in the queue. An empty queue right after the call therefore shows
    // that the sender did not return early.
    EXPECT_EQ(worker.GetQueueLength(), 0U);
    EXPECT_TRUE(fixture.Output().Contains("Trace skip adding additional command for 23"));
    if (!fixture.Simulation()) {
        EXPECT_EQ(fixture.Board().CountOf(62), 1U) << "the duplicate itself never runs";
    }
}

TEST_P(WorkerInBothModes, CommandWithTheIdOfTheRunningOneAloneIsQueued)
{
    // The first command is at the front, where the worker serves it, before the worker
    // starts: the second surely comes while the first is the running one. On the board
    // a command runs in a moment, which a look from here can miss altogether.
    TraceInterface& worker = fixture.Worker();
    const auto running = Command(TraceInterface::READ_ENCODERS);
    worker.ExecuteCommand(running, false);
    // Being active means standing at the front, even though no worker has started yet.
    ASSERT_TRUE(worker.IsCommandActive(running));
    const auto second = Command(TraceInterface::READ_ENCODERS);
    worker.ExecuteCommand(second, false);
    // The duplicate check leaves out the command at the front: that one may have done part of its
    // work already, so a new request with its id has to run for itself.
    EXPECT_FALSE(fixture.Output().Contains("Trace skip adding"));
    EXPECT_EQ(worker.GetQueueLength(), 2U) << "the second waits behind the running one";

    fixture.Start();
    EXPECT_TRUE(WaitUntil([&] { return worker.GetQueueLength() == 0; })) << "both ran";
}

TEST_P(WorkerInBothModes, StopFlagIsClearedWhenTheNextCommandEnds)
{
    TraceInterface& worker = fixture.Start();
    // The flag is set with no trace to stop. It has to be gone after the next command, or a stale
    // request could end some later trace that nobody asked to stop.
    worker.mStopFlag.store(true);
    worker.ExecuteCommand(Command(TraceInterface::REBASE_TICK), true);
    EXPECT_FALSE(worker.mStopFlag.load());
}

TEST(TraceInterface, StopDuringATraceReachesTheCoreAsControlWordOne)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.ModelCircleFrame();
    const auto trace = Command(TraceInterface::TRACE, 2);

    // Asked before the trace has begun: the core still starts it (its first call sees
    // 2) and is stopped at its second call.
    worker.ExecuteCommand(trace, false);
    // The flag is set after queueing. Set earlier, with another command still to end before the
    // trace, it would be cleared before the trace could see it.
    worker.mStopFlag.store(true);

    // The trace was not waited for, so its fields are read only once it has left the front and the
    // worker is done with it.
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsCommandActive(trace); }, 30000));
    EXPECT_EQ(trace->mControlWord, 1);
    EXPECT_FALSE(worker.mStopFlag.load());
    EXPECT_GE(fixture.Board().CountOf(37), 1U) << "the trace motion was stopped";
}

TEST(TraceInterface, CoreErrorReleasesTheWaiterOfARunningTraceOnly)
{
    WorkerOnSimulatedBoard fixture(true);
    TraceInterface& worker = fixture.Start();
    // Error is a global of the core. It is set before the trace is queued, so the waiting sender
    // meets it while the simulated trace is still running.
    Error = 53;

    const auto trace = Command(TraceInterface::TRACE, 2);
    worker.ExecuteCommand(trace, true);
    EXPECT_TRUE(worker.IsCommandActive(trace)) << "released while the trace still runs";

    // A command that is not a trace is waited for to its end, Error or not.
    const auto clear = Command(TraceInterface::CLEAR_ERROR_AND_HOME);
    worker.ExecuteCommand(clear, true);
    // The clear command was queued behind the trace that was still running, so an empty queue
    // shows that this wait lasted through both of them.
    EXPECT_EQ(worker.GetQueueLength(), 0U);
    // The global outlives this fixture, and the board trace test expects to read 0 from it.
    Error = 0;
}

TEST(TraceInterface, SimulationStartsFromTheDefaultsAndTouchesNothing)
{
    WorkerOnSimulatedBoard fixture(true);
    TraceInterface& worker = fixture.Start();
    EXPECT_EQ(unpackedSetup.KPValue, 12);
    EXPECT_EQ(constants.CEMC, 3000);
    EXPECT_TRUE(worker.mCoreReady.load());

    // Only the unpacked copy is changed. If the simulated store packed it, the check on
    // setup.KPValue below would find 33 instead of the default 12.
    unpackedSetup.KPValue = 33;
    const auto start = Clock::now();
    worker.ExecuteCommand(Command(TraceInterface::STORE_SETUP), true);

    // The simulated command still takes its time, so callers see a delay much as they would with a
    // board.
    EXPECT_GE(MillisecondsSince(start), 190);
    EXPECT_TRUE(TracerTest::StoredSetup().empty());
    EXPECT_EQ(setup.KPValue, 12);
    EXPECT_FALSE(fixture.Board().IsOpen());
    EXPECT_TRUE(fixture.Board().Commands().empty());
}

TEST(TraceInterface, TraceOnTheBoardFillsTheJobData)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    ASSERT_TRUE(worker.mCoreReady.load());
    fixture.ModelCircleFrame();
    // Results of an earlier test would otherwise satisfy the checks below even if this trace wrote
    // nothing.
    std::memset(&jobdata, 0, sizeof(jobdata));

    // As the trace state does it: clear and home, then the trace followed, not waited.
    worker.ExecuteCommand(Command(TraceInterface::REBASE_TICK), true);
    worker.ExecuteCommand(Command(TraceInterface::CLEAR_ERROR_AND_HOME), true);
    const auto trace = Command(TraceInterface::TRACE, 2);
    ASSERT_TRUE(fixture.RunToEnd(trace));

    EXPECT_FALSE(trace->HasFailed());
    // The test stops here on a core error and prints the log, because the figures below mean
    // nothing after a failed trace.
    ASSERT_EQ(Error, 0) << fixture.Output().Text();
    EXPECT_EQ(jobdata.Eyes, EYES_BOTH);
    EXPECT_EQ(jobdata.TraceObject, OBJECT_FRAME);
    // Radii and boxes use different scales. As the resize test shows, a radius of 25.0 is 5000 in
    // Radii (200 to the unit), while a box of 50.0 is also 5000 (100 to the unit). With 400
    // readings to a side, index 200 lies opposite index 0, so the two radii check that the circle
    // is centred.
    for (const EyeResult* eye : {&jobdata.RightEye, &jobdata.LeftEye}) {
        EXPECT_NEAR(eye->Radii[0], 5000, 10);
        EXPECT_NEAR(eye->Radii[200], 5000, 10);
        EXPECT_NEAR(eye->Abox, 5000, 5);
        EXPECT_NEAR(eye->Bbox, 5000, 5);
    }
    EXPECT_NEAR(jobdata.DBL, 2001, 5);
}

TEST(TraceInterface, AVerificationRunHandsTheCoresVerdictBackInTheSubMode)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.ModelCircleFrame();
    tempjobdata.Eyes = EYES_RIGHT;
    // The modelled frame measures about 50.0 across. A template of 50.21 is 0.21 away and gives
    // verdict 2, one of 52.0 is 2.0 away and gives 3.
    for (const auto& [diameter, verdict] : {std::pair<float, uint8_t>{50.21F, 2}, {52.0F, 3}}) {
        setup.RightTemplateDiameter = diameter;
        const auto verify = Command(TraceInterface::VERIFY_FRAME_SIZE, 2);
        worker.ExecuteCommand(verify, true);
        // The verdict comes back in the command object itself, so the sender has to keep its
        // pointer and read it only after the wait.
        EXPECT_EQ(verify->mSubMode, verdict) << "template " << diameter;
    }
}

// One jog: where the encoders stand before it, and the board command and target that have to come
// out.
struct JogCase {
    int32_t id;
    // Index 1 is the theta position, 2 the size and 3 the bevel. Index 0 is zero in each case, as
    // these jogs do not depend on it.
    std::array<int32_t, 4> encoders;
    uint8_t boardCommand;
    int32_t target;
};

// GoogleTest finds this by the argument's type and uses it when a case fails, instead of dumping
// raw bytes. The board command is cast because a uint8_t would print as a character.
void PrintTo(const JogCase& jog, std::ostream* out)
{
    *out << "command " << jog.id << " from " << jog.encoders[1] << "/" << jog.encoders[2] << "/" << jog.encoders[3]
         << " sends " << static_cast<int>(jog.boardCommand) << " " << jog.target;
}

class WorkerJogs : public testing::TestWithParam<JogCase> {};

// The targets fit fixed steps with limits. Theta moves by 889 within -32450 to 450: 1000 - 889 =
// 111, while 0 + 889 is cut to 450. Size moves by 218 within 0 to 9150: 100 + 218 = 318, while
// 9000 + 218 is cut to 9150. Bevel moves by 51 within 0 to 2300: 1000 - 51 = 949, while 2280 + 51
// is cut to 2300.
INSTANTIATE_TEST_SUITE_P(
    Clamps, WorkerJogs,
    testing::Values(JogCase{TraceInterface::THETA_MINUS, {0, -32000, 0, 0}, 21, -32450},
                    JogCase{TraceInterface::THETA_MINUS, {0, 1000, 0, 0}, 21, 111},
                    JogCase{TraceInterface::THETA_PLUS, {0, 0, 0, 0}, 21, 450},
                    JogCase{TraceInterface::THETA_PLUS, {0, -1000, 0, 0}, 21, -111},
                    JogCase{TraceInterface::SIZE_PLUS, {0, 0, 100, 0}, 26, 318},
                    JogCase{TraceInterface::SIZE_PLUS, {0, 0, 9000, 0}, 26, 9150},
                    JogCase{TraceInterface::SIZE_MINUS, {0, 0, 100, 0}, 26, 0},
                    JogCase{TraceInterface::BEVEL_PLUS, {0, 0, 0, 2280}, 27, 2300},
                    JogCase{TraceInterface::BEVEL_MINUS, {0, 0, 0, 1000}, 27, 949},
                    JogCase{TraceInterface::BEVEL_MINUS, {0, 0, 0, 20}, 27, 0}));

TEST_P(WorkerJogs, TargetIsOneStepFromTheEncoderWithinTheLimits)
{
    const JogCase& jog = GetParam();
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.Board().SetEncoders(jog.encoders);

    worker.ExecuteCommand(Command(jog.id), true);

    // The target goes out as a full four-byte signed value, so the negative theta targets keep
    // their sign.
    EXPECT_EQ(fixture.Board().LastData(jog.boardCommand), BytesOf(jog.target));
    // The table is static and indexed by command id, so each jog direction keeps its own last
    // target.
    EXPECT_EQ(TraceInterface::DesiredPosition[jog.id], jog.target);
}

TEST(TraceInterface, CarriageMovesAndEncoderReadRefreshTheReadOut)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.Board().SetEncoders({120, -400, 3000, 800});
    // 0x05 sets bits 0 and 2 and leaves bit 1 clear. That gives 1 for the lens and left switches
    // and 0 for the right one.
    fixture.Board().SetSwitches(0x05);
    fixture.Board().ClearLog();

    worker.ExecuteCommand(Command(TraceInterface::CARRIAGE_LEFT), true);
    worker.ExecuteCommand(Command(TraceInterface::CARRIAGE_RIGHT), true);
    worker.ExecuteCommand(Command(TraceInterface::READ_ENCODERS), true);

    // A 128 stands before each of the two carriage moves, 17 and 16, and one more ends the log.
    // The filter drops whatever else the moves send.
    EXPECT_EQ(Among(fixture.Board(), {128, 17, 16}), (std::vector<uint8_t>{128, 17, 128, 16, 128}));
    EXPECT_EQ(gEncoderData[2], 3000);
    EXPECT_EQ(gLensSwitch, 1);
    EXPECT_EQ(gRightSwitch, 0);
    EXPECT_EQ(gLeftSwitch, 1);
}

TEST(TraceInterface, StoreSetupWritesTheFileAndSendsTheRecordsAgain)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    // The edit goes into the unpacked copy only. The command has to carry it into the packed
    // record, the file and the board, and each of those is checked below.
    unpackedSetup.KPValue = 21;
    unpackedSetup.RFrameBevelPos = 900;

    worker.ExecuteCommand(Command(TraceInterface::STORE_SETUP), true);

    const std::vector<uint8_t> stored = TracerTest::StoredSetup();
    ASSERT_EQ(stored.size(), sizeof(SetupRecord));
    EXPECT_EQ(stored[0], 21);
    EXPECT_EQ(fixture.Board().SetupImage()[0], 21) << "the board has the new record";
    // Positions travel low byte first: 900 is 0x0384, so the data is 84 03.
    EXPECT_EQ(fixture.Board().LastData(50), (std::vector<uint8_t>{900 & 0xFF, 900 >> 8}));
    EXPECT_EQ(unpackedSetup.KPValue, 21);
    // Sending the records again must not leave the core marked as not ready, or the machine could
    // not trace after a settings change.
    EXPECT_TRUE(worker.mCoreReady.load());
}

TEST(TraceInterface, StoreFrameBevelsSendsBothPositionsAndStores)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    // Here the source is the packed record, not the unpacked copy as with STORE_SETUP. The command
    // has to take these values as they are and bring the unpacked copy up to them, not overwrite
    // them with its old ones.
    setup.RFrameBevelPos = 777;
    setup.LFrameBevelPos = 555;

    worker.ExecuteCommand(Command(TraceInterface::STORE_FRAME_BEVELS), true);

    EXPECT_EQ(fixture.Board().LastData(50), (std::vector<uint8_t>{777 & 0xFF, 777 >> 8}));
    EXPECT_EQ(fixture.Board().LastData(51), (std::vector<uint8_t>{555 & 0xFF, 555 >> 8}));
    EXPECT_EQ(unpackedSetup.LFrameBevelPos, 555);
}

TEST(TraceInterface, TickIsRebasedOnlyAfterTwentyFiveHours)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    const auto clock = std::make_shared<NManualTickClock>();
    // With the manual clock installed, time moves only through AdvanceMs, so the ticks can be
    // compared exactly instead of within a margin.
    NTickClock::Install(clock);

    // 25 hours are 90000 seconds. This stops one second short, and the tick has to run on
    // unchanged.
    clock->AdvanceMs(89999LL * 1000);
    worker.ExecuteCommand(Command(TraceInterface::REBASE_TICK), true);
    EXPECT_EQ(NThread::GetTickMs(), 89999LL * 1000);

    // The total is now 90001 seconds, one past the limit, so the same command sets the tick back
    // to 0.
    clock->AdvanceMs(2000);
    worker.ExecuteCommand(Command(TraceInterface::REBASE_TICK), true);
    EXPECT_EQ(NThread::GetTickMs(), 0);
    EXPECT_TRUE(fixture.Output().Contains("Reset NThread time point \n"));
}

TEST(TraceInterface, LostBoardReplyFailsTheCommandForTheWaitingSender)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.Board().SetInterruptDead(true);

    // The wait ends in an exception whose chain holds exactly this one key.
    EXPECT_EQ(ThrownChain([&] { worker.ExecuteCommand(Command(TraceInterface::READ_ENCODERS), true); }),
              std::vector<std::string>{"ERR_BOARD_TRANSFER"})
        << "a read without a reply counted as done";
    NUtils::NWException stored;
    // An error is delivered once, either to the sender that waits or to the worker's store. Both
    // together would report the same fault twice.
    EXPECT_FALSE(worker.TakeError(stored)) << "the waiting sender already has it";
}

TEST(TraceInterface, FailureOfACommandNotWaitedForIsTheWorkersStoredError)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.Board().SetWriteFails(true);
    const auto jog = Command(TraceInterface::BEVEL_PLUS);

    // Nobody waits inside ExecuteCommand here, so no exception comes out of it, and the failure
    // can only show in the command and the worker.
    ASSERT_TRUE(fixture.RunToEnd(jog));

    EXPECT_TRUE(jog->HasFailed());
    EXPECT_TRUE(worker.mErrorFlag.load());
    NUtils::NWException stored;
    ASSERT_TRUE(worker.TakeError(stored));
    EXPECT_EQ(KeyOf(stored), "ERR_BOARD_TRANSFER");
    // Taking the error empties the store, so a second look finds nothing.
    EXPECT_FALSE(worker.TakeError(stored));
}

TEST(TraceInterface, SetupThatCannotBeStoredFailsCommandEighteen)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    // The regular file has to go first to make room for a directory of the same name. The finished
    // record cannot take a directory's place, so the store fails at that point.
    std::filesystem::remove("setup/Setup.dat");
    std::filesystem::create_directory("setup/Setup.dat");

    EXPECT_EQ(ThrownChain([&] { worker.ExecuteCommand(Command(TraceInterface::STORE_SETUP), true); }),
              std::vector<std::string>{"ERR_SETUP_NOT_STORED"})
        << "a setup that was not written counted as stored";
}

TEST(TraceInterface, StartUpWithoutABoardIsReported)
{
    WorkerOnSimulatedBoard fixture(false);
    // This has to come before Start(), since the board is opened during start-up.
    fixture.Board().SetOpenFails(true);
    TraceInterface& worker = fixture.Start();

    // The two flags answer different questions: start-up has run its course, yet the core cannot
    // be used. Code that waits for the first must still check the second.
    EXPECT_TRUE(worker.mInitialisedFlag.load()) << "the machine goes on";
    EXPECT_FALSE(worker.mCoreReady.load());
    NUtils::NWException stored;
    ASSERT_TRUE(worker.TakeError(stored));
    EXPECT_EQ(KeyOf(stored), "ERR_TRACER_INIT");
}

TEST(TraceInterface, UnknownIdsAreRemovedWithoutEffect)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.Board().ClearLog();
    for (const int32_t id : {0, 31, -4}) {
        const auto command = Command(id);
        // Waiting also proves the removal: an unknown command left at the front would block the
        // queue and this call with it.
        worker.ExecuteCommand(command, true);
        EXPECT_FALSE(command->HasFailed());
    }
    EXPECT_TRUE(fixture.Board().Commands().empty());
}

// Each index of each side holds a reading of its own: right 1000 + index, left 3000 + index.
void MarkEveryReading()
{
    // The lock is released on return. A caller that then takes it, or calls a reader that does,
    // would otherwise block for good, as the mutex is not recursive.
    const std::lock_guard<std::mutex> hold(RawDataLock());
    for (int i = 0; i < TRACE_POINTS; ++i) {
        // With 400 points the right side holds 1000 to 1399 and the left 3000 to 3399. The ranges
        // do not overlap, so one radius tells both its side and its index.
        re_data[i].Radius = static_cast<uint16_t>(1000 + i);
        le_data[i].Radius = static_cast<uint16_t>(3000 + i);
    }
}

// A request for live readings and the indices it has to return. The range takes in from and leaves
// out to, so 0 to 3 asks for three positions.
struct LiveCase {
    bool left;
    TraceInterface::Order order;
    int32_t offset;
    int from;
    int to;
    // Where the asked positions lie on the side, in order.
    std::vector<int> indices;
};

void PrintTo(const LiveCase& live, std::ostream* out)
{
    *out << (live.left ? "left" : "right") << (live.order == TraceInterface::Order::FORWARD ? " forward" : " mirrored")
         << " offset " << live.offset << " positions " << live.from << " to " << live.to;
}

class LiveCopies : public testing::TestWithParam<LiveCase> {};

// The indices follow from 300 as the zero position, modulo 400. Forward is 300 + position -
// offset: position 98 with offset 50 gives 348, and position 499 gives 799, which wraps to 399.
// Mirrored is 300 - position + offset: position 338 with offset 40 gives 2, and position 301 with
// offset 0 gives -1, which wraps to 399. An empty range, 7 to 7, gives no readings but still the
// progress.
INSTANTIATE_TEST_SUITE_P(
    Placings, LiveCopies,
    testing::Values(LiveCase{false, TraceInterface::Order::FORWARD, 0, 0, 3, {300, 301, 302}},
                    LiveCase{false, TraceInterface::Order::FORWARD, 50, 98, 102, {348, 349, 350, 351}},
                    // Round the side's end, and past it with a count beyond the side.
                    LiveCase{true, TraceInterface::Order::FORWARD, 0, 98, 101, {398, 399, 0}},
                    LiveCase{false, TraceInterface::Order::FORWARD, 0, 499, 501, {399, 0}},
                    LiveCase{true, TraceInterface::Order::MIRRORED, 0, 299, 302, {1, 0, 399}},
                    LiveCase{true, TraceInterface::Order::MIRRORED, 40, 338, 341, {2, 1, 0}},
                    LiveCase{true, TraceInterface::Order::MIRRORED, -20, 0, 2, {280, 279}},
                    LiveCase{false, TraceInterface::Order::FORWARD, 0, 7, 7, {}}));

TEST_P(LiveCopies, TheAskedPositionsComeWithTheProgressThatPlacesThem)
{
    const LiveCase& live = GetParam();
    MarkEveryReading();
    // No worker runs in this test, so the globals are set directly. The values differ from one
    // another where they can, so a mix-up between the fields of the copy shows.
    data_axis_offset = live.offset;
    gCrntPntCnt = 120;
    gRetraceCount = 2;
    gCurrentEye = live.left ? 1 : 0;
    gDataAcqActive = 1;

    const TraceInterface::LiveCopy copy = TraceInterface::ReadLive(live.left, live.order, live.from, live.to);

    EXPECT_EQ(copy.Points, 120);
    EXPECT_EQ(copy.Retraces, 2);
    EXPECT_EQ(copy.Eye, live.left ? 1 : 0);
    EXPECT_TRUE(copy.Acquiring);
    EXPECT_EQ(copy.AxisOffset, live.offset);
    std::vector<int> indices;
    for (const TraceInterface::LiveReading& reading : copy.Readings) {
        indices.push_back(reading.Index);
        // The radius is checked against the index reported with it, which ties the two together
        // even if the list of indices is wrong.
        EXPECT_EQ(reading.Radius, (live.left ? 3000 : 1000) + reading.Index) << "index " << reading.Index;
    }
    EXPECT_EQ(indices, live.indices);
}

// The worker writes a reading under the raw-data lock and counts it after: a copy taken
// while it holds the lock waits, and then sees the reading and the count that go with it.
TEST(TraceInterface, ALiveCopyWaitsForTheReadingTheWorkerIsWriting)
{
    MarkEveryReading();
    // A unique_lock, because it has to be released in the middle of the test while the other
    // thread is asking.
    std::unique_lock<std::mutex> writing(RawDataLock());
    std::atomic<bool> asking{false};
    TraceInterface::LiveCopy copy{};
    std::thread cycle([&] {
        asking.store(true);
        copy = TraceInterface::ReadLive(false, TraceInterface::Order::FORWARD, 0, 1);
    });
    // The flag tells that the thread is about to ask, not that it already waits. Both are fine, as
    // the lock is held until the reading and its count are written.
    ASSERT_TRUE(WaitUntil([&] { return asking.load(); }));
    re_data[300].Radius = 4321;
    gCrntPntCnt = 1;
    gCurrentEye = 0;
    // Up to here the reader could see neither value. Released between the two writes, it might get
    // the new radius with the old count.
    writing.unlock();
    // The other thread fills copy without a lock, so it may be read only after the join.
    cycle.join();

    EXPECT_EQ(copy.Points, 1);
    ASSERT_EQ(copy.Readings.size(), 1U);
    // Position 0 falls on index 300 when the axis offset is 0.
    EXPECT_EQ(copy.Readings[0].Index, 300);
    EXPECT_EQ(copy.Readings[0].Radius, 4321);
}

TEST(TraceInterface, TheCalibrationStatesReadAndWriteTheCoresSetupRecord)
{
    setup.RightTemplateDiameter = 44.8F;
    setup.LeftTemplateDiameter = 40.0F;
    setup.PatternTemplateDiameter = 50.5F;
    setup.LensTemplateDiameter = 49.5F;
    setup.FrameCalMethod = 0;
    setup.PatternCalMethod = 0;
    setup.AllowedSlope = 12;
    setup.RightEyeAxisOff = -7;
    setup.LeftEyeAxisOff = 9;
    setup.SizeOff1 = 1234;
    setup.SizeOff2 = -56;

    // Only the pattern axis is set. The frame method must stay 0, which shows that the axis
    // argument picks the right field.
    TraceInterface::SetCalibrationAxis(TraceInterface::CalibrationAxis::PATTERN, 1);
    TraceInterface::SetFrameBevels(777, 555);
    const TraceInterface::SetupFigures figures = TraceInterface::ReadSetupFigures();

    EXPECT_EQ(setup.FrameCalMethod, 0);
    EXPECT_EQ(setup.PatternCalMethod, 1);
    // The plus makes a temporary copy. The fields of the packed record may be unaligned, and the
    // check would otherwise bind a reference to them.
    EXPECT_EQ(+setup.RFrameBevelPos, 777);
    EXPECT_EQ(+setup.LFrameBevelPos, 555);
    EXPECT_FLOAT_EQ(figures.RightTemplateDiameter, 44.8F);
    EXPECT_FLOAT_EQ(figures.LeftTemplateDiameter, 40.0F);
    EXPECT_FLOAT_EQ(figures.PatternTemplateDiameter, 50.5F);
    EXPECT_FLOAT_EQ(figures.LensTemplateDiameter, 49.5F);
    EXPECT_EQ(figures.FrameCalMethod, 0);
    EXPECT_EQ(figures.PatternCalMethod, 1);
    EXPECT_EQ(figures.RFrameBevelPos, 777);
    EXPECT_EQ(figures.LFrameBevelPos, 555);
    EXPECT_EQ(figures.AllowedSlope, 12);
    EXPECT_EQ(figures.RightEyeAxisOff, -7);
    EXPECT_EQ(figures.LeftEyeAxisOff, 9);
    EXPECT_EQ(figures.SizeOff1, 1234);
    EXPECT_EQ(figures.SizeOff2, -56);
    TraceInterface::SetCalibrationAxis(TraceInterface::CalibrationAxis::FRAME, 1);
    EXPECT_EQ(setup.FrameCalMethod, 1);
}

TEST(TraceInterface, TheLiveBevelIsTheBoardsLastReading)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.Board().SetLiveBevel(1234);

    worker.ExecuteCommand(Command(TraceInterface::READ_LIVE_BEVEL), true);

    // The reader takes no board access of its own: it returns what the last command left behind,
    // so a fresh value needs a READ_LIVE_BEVEL before it.
    EXPECT_EQ(TraceInterface::ReadLiveBevel(), 1234);
}

// A calibration state looks at the records between its own commands, while a page's
// setter may have the worker store the setup record and the parts update read the
// encoders: each look meets the records between two of the worker's steps, never in
// the middle of one (which ThreadSanitizer would show).
TEST(TraceInterface, AStateLooksAtTheRecordsWhileCommandsOfOtherThreadsRun)
{
    WorkerOnSimulatedBoard fixture(false);
    TraceInterface& worker = fixture.Start();
    fixture.Board().SetEncoders({0, 0, 0, 845});
    unpackedSetup.KPValue = 21;
    std::atomic<bool> done{false};
    std::thread others([&] {
        for (int round = 0; round < 3; ++round) {
            worker.ExecuteCommand(Command(TraceInterface::STORE_SETUP), true);
            worker.ExecuteCommand(Command(TraceInterface::READ_ENCODERS), true);
        }
        done.store(true);
    });
    // The body comes before the test, so there is at least one look even if the other thread
    // finishes first.
    do {
        const TraceInterface::SetupFigures figures = TraceInterface::ReadSetupFigures();
        // This and the next two calls write back what was just read. They exercise the setters
        // against the worker without changing a value that the final checks rely on.
        TraceInterface::SetCalibrationAxis(TraceInterface::CalibrationAxis::FRAME, figures.FrameCalMethod);
        TraceInterface::SetRequest(TraceInterface::GetRequest());
        TraceInterface::SetReferenceDiameter(TraceInterface::Reference::LENS, figures.LensTemplateDiameter);
        (void)TraceInterface::ReadLiveBevel();
        std::this_thread::yield();
    } while (!done.load());
    others.join();

    // The last READ_ENCODERS leaves encoder 3 as the live bevel.
    EXPECT_EQ(TraceInterface::ReadLiveBevel(), 845);
    const std::vector<uint8_t> stored = TracerTest::StoredSetup();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], 21);
}

// A side resized through the worker ends as the core's own box change leaves it, the
// record and the raw points alike.
TEST(TraceInterface, ResizedSideIsTheCoresBoxChangeOfItsRecord)
{
    TraceInterface::Side circle{};
    for (int i = 0; i < TraceInterface::POINTS; ++i) {
        const double angle = i * TRACE_ANGLE_STEP;
        circle.Points[i] = TraceInterface::SidePoint{static_cast<float>(25.0 * std::cos(angle)),
                                                     static_cast<float>(25.0 * std::sin(angle)), 0};
        circle.Radii[i] = 5000;
    }
    for (const bool left : {false, true}) {
        // A reference into the global job data, so both the direct change and the worker's change
        // land in the same record.
        EyeResult& record = left ? jobdata.LeftEye : jobdata.RightEye;
        RawPoint* raw = left ? le_data : re_data;
        TraceInterface::StoreSimulatedSide(left, circle);
        AdjustAB(record, 20, 46.0F);
        // Copies of the record and the raw points are needed, because the second run overwrites
        // both.
        const EyeResult expected = record;
        RawPoint expectedRaw[TRACE_POINTS];
        std::copy(raw, raw + TRACE_POINTS, expectedRaw);

        // The side is put back first. Otherwise the second change would start from the already
        // resized shape and could not match the first.
        TraceInterface::StoreSimulatedSide(left, circle);
        TraceInterface::Resize resize;
        resize.B = 46.0F;
        const TraceInterface::Side resized = TraceInterface::ResizeSide(left, resize);

        // Exact comparison is right here, floats included, since both runs do the same arithmetic
        // on the same input.
        EXPECT_EQ(record.Bbox, expected.Bbox);
        EXPECT_EQ(record.Abox, expected.Abox);
        EXPECT_EQ(record.Circ, expected.Circ);
        for (int i = 0; i < TRACE_POINTS; ++i) {
            EXPECT_EQ(resized.Points[i].X, expected.Points[i].X) << i;
            EXPECT_EQ(resized.Points[i].Y, expected.Points[i].Y) << i;
            EXPECT_EQ(resized.Radii[i], expected.Radii[i]) << i;
            EXPECT_EQ(record.Radii[i], expected.Radii[i]) << i;
            EXPECT_EQ(raw[i].Radius, expectedRaw[i].Radius) << i;
        }
        // The checks above would also agree if neither run changed anything. This one shows that
        // the height really went from 50.0 to 46.0, which is 4600 in the record.
        EXPECT_NEAR(record.Bbox, 4600, 4);
    }
}

} // namespace
