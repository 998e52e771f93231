/*
 * Drives NMachineParts through part creation, its round of slow updates and its stop, with a
 * manual clock in place of real time so that tick offsets can be compared exactly. The schedule
 * tests add CountingPart objects, call ResetSchedule, then alternate UpdatePass with a clock
 * advance and read the noted ticks back. One test lets the object's own thread make the passes
 * instead. The stop tests hand a task to NScheduler, which runs it once resumed. Failures show up
 * as an NWException with a key, as text in the machine log, or both.
 */
#include "tests/machine/MachineSettingsTestSupport.h"

#include "machine/NMachineParts.h"
#include "machine/NScheduler.h"
#include "tracer/NAxisPart.h"
#include "tracer/NAxisPart_RevA.h"
#include "tracer/NAxisPart_Simulated.h"
#include "tracer/NBarcodeReader.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"
#include "utils/NLog.h"
#include "utils/NManualTickClock.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using MachineTest::LogHas;
using MachineTest::SettingsFolder;
using MachineTest::WaitUntil;

namespace {

const NUtils::NWClassID kTestParts("ZDR", "CountingPart");

// A part that notes the tick of every slow update it gets.
class CountingPart : public NPart {
public:
    // The works flag becomes the result of each update: true takes up a full time slot, false
    // gives the turn to the next part on the following pass.
    CountingPart(const std::string& uid, bool works) : NPart(uid, NUtils::NWStringID(&kTestParts, "TITLE"), "A"), mWorks(works)
    {
    }
    bool SlowUpdate(bool) override
    {
        // The update thread can be in here while the test thread calls Ticks(), so both take the
        // lock.
        const std::lock_guard<std::mutex> hold(mLock);
        mTicks.push_back(NThread::GetTickMs());
        // The tick is noted before the throw, so a failed update still counts as one.
        if (mThrows) {
            throw NUtils::NWException("encoder lost");
        }
        return mWorks;
    }
    // Hands out a copy made under the lock, so the caller can walk it while updates go on adding
    // ticks.
    std::vector<int64_t> Ticks()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mTicks;
    }
    // Written by the test without the lock, so it has to be set before the first pass and left
    // alone once another thread makes the updates.
    bool mThrows = false;

private:
    bool mWorks;
    std::mutex mLock;
    std::vector<int64_t> mTicks;
};

class NMachinePartsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No input-event devices: the barcode reader finds nothing and waits.
        folder.mRunner->SetOutput({"ls", "/dev/input"}, "");
        // The fixture keeps its own pointer to the installed clock; advancing it moves the ticks
        // that the schedule and CountingPart see.
        NTickClock::Install(clock);
    }

    // Four axes that work and a reader that has nothing to do, as on the instrument.
    std::vector<CountingPart*> AddFiveParts(NMachineParts& parts)
    {
        std::vector<CountingPart*> added;
        for (const char* uid : {"Size", "Bevel", "Axis", "Carraige", "BARCODE_READER"}) {
            auto part = std::make_unique<CountingPart>(uid, std::string(uid) != "BARCODE_READER");
            // The plain pointer is taken before the move, since the unique_ptr gives up the part
            // on the next line. It is good for as long as the parts object keeps the part.
            added.push_back(part.get());
            parts.AddPart(std::move(part));
        }
        return added;
    }

    // Passes of the update loop, 10 ms of the manual clock apart.
    void RunPasses(NMachineParts& parts, int count)
    {
        // The update comes before the advance, so pass n runs n * 10 ms after the start: 85 passes
        // cover 0 to 840 ms.
        for (int pass = 0; pass < count; ++pass) {
            parts.UpdatePass();
            clock->AdvanceMs(NMachineParts::PASS_PAUSE_MS);
        }
    }

    SettingsFolder folder;
    std::shared_ptr<NManualTickClock> clock = std::make_shared<NManualTickClock>(1000000000);
};

TEST_F(NMachinePartsTest, SimulationBuildsTheSimulatedAxesAndTheReaderInOrder)
{
    NScheduler scheduler;
    // The parts object holds a pointer to the scheduler, so the scheduler is declared first and
    // thereby destroyed last. The other tests keep the same order.
    NMachineParts parts(&scheduler);
    // Has to be set before CreateParts, which picks the class of the axes by it.
    parts.mSimulationMode.SetValue(true);

    parts.CreateParts();

    std::vector<std::string> uids;
    for (NPart* part : parts.GetParts()) {
        uids.push_back(part->GetUID());
    }
    EXPECT_EQ(uids, (std::vector<std::string>{"Size", "Bevel", "Axis", "Carraige", "BARCODE_READER"}));
    EXPECT_NE(dynamic_cast<NAxisPart_Simulated*>(parts.GetCarraige()), nullptr);
    EXPECT_NE(parts.GetBarcodeReader(), nullptr);
}

TEST_F(NMachinePartsTest, WithoutSimulationTheAxesAreTheInstrumentsOwn)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);

    parts.CreateParts();

    ASSERT_EQ(parts.GetParts().size(), 5U);
    EXPECT_NE(dynamic_cast<NAxisPart_RevA*>(parts.GetCarraige()), nullptr);
    EXPECT_EQ(parts.GetPart("Axis", "NO_AXIS_C")->GetUID(), "Axis");
}

TEST_F(NMachinePartsTest, AMissingPartThrowsTheGivenKey)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);

    try {
        parts.GetBarcodeReader();
        // FAIL leaves the test by a return, not by an NWException, so the handler below cannot
        // swallow it.
        FAIL() << "no reader was built";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.GetMessage().GetKey(), "NO_BARCODE_READER");
        EXPECT_NE(error.ToString().find("Barcode reader doesn't exist"), std::string::npos);
    }
    EXPECT_THROW(parts.GetCarraige(), NUtils::NWException);
}

TEST_F(NMachinePartsTest, HardwareSettingsStartAtTheirDefaultsWithoutMachineXml)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);

    parts.LoadHardwareSettings();

    EXPECT_FALSE(parts.mSimulationMode.GetValue());
    EXPECT_EQ(parts.mSerialNumber.GetValue(), "0000");
    EXPECT_EQ(parts.mSoftwareVersion.GetValue(), "");
}

// Shows the spacing of the round: a part that worked holds its slot for 100 ms, an idle one for a
// single pass of 10 ms. The parts come up at 0, 100, 200, 300 and 400 ms, and the size axis again
// at 410 ms.
TEST_F(NMachinePartsTest, SlowUpdatesGoRoundThePartsAndAnIdlePartHandsOnItsTurn)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);
    const std::vector<CountingPart*> added = AddFiveParts(parts);
    parts.ResetSchedule();
    const int64_t start = NThread::GetTickMs();

    RunPasses(parts, 85);

    // 500 / 5 = 100 ms apart; the reader does nothing, so the size axis follows 10 ms
    // after it and each axis comes round every 410 ms.
    const std::vector<int64_t> sizeTicks = added[0]->Ticks();
    // The passes end at 840 ms, so the updates at 0, 410 and 820 ms fit in and the one due at 1230
    // ms does not.
    ASSERT_EQ(sizeTicks.size(), 3U);
    EXPECT_EQ(sizeTicks[0] - start, 0);
    EXPECT_EQ(sizeTicks[1] - start, 410);
    EXPECT_EQ(sizeTicks[2] - start, 820);
    ASSERT_FALSE(added[1]->Ticks().empty());
    EXPECT_EQ(added[1]->Ticks()[0] - start, 100);
    ASSERT_FALSE(added[4]->Ticks().empty());
    EXPECT_EQ(added[4]->Ticks()[0] - start, 400);
}

// Watches the index of the next part instead of ticks, because the simulated axes note none.
TEST_F(NMachinePartsTest, InSimulationTheUpdatesGoRoundTheSimulatedParts)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);
    parts.mSimulationMode.SetValue(true);
    parts.CreateParts();
    parts.ResetSchedule();

    std::vector<size_t> indices;
    for (int pass = 0; pass < 50; ++pass) {
        parts.UpdatePass();
        // Read after the pass, so entry n holds the part whose turn comes after n + 1 passes:
        // entry 3 is 4, entry 4 wraps to 0, and entry 49 is 50 modulo 5, again 0.
        indices.push_back(parts.GetNextSlowIndex());
        clock->AdvanceMs(NMachineParts::PASS_PAUSE_MS);
    }

    // No simulated part has slow work to do, so each pass hands the turn on.
    EXPECT_EQ(indices[0], 1U);
    EXPECT_EQ(indices[3], 4U);
    EXPECT_EQ(indices[4], 0U);
    EXPECT_EQ(indices[49], 0U);
    // Text that must be absent costs the whole waiting time, hence 200 ms in place of the default
    // 4000.
    EXPECT_FALSE(LogHas(NLog::LOG_MACHINE, "Failed to perform", 200));
}

TEST_F(NMachinePartsTest, NoPartIsUpdatedWhileUpdatesAreSwitchedOff)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);
    const std::vector<CountingPart*> added = AddFiveParts(parts);
    parts.ResetSchedule();
    parts.mUpdatesEnabled.store(false);

    RunPasses(parts, 50);

    for (CountingPart* part : added) {
        EXPECT_TRUE(part->Ticks().empty()) << part->GetUID();
    }
    // The turn stays with the first part while updates are off, so it is not skipped when they
    // come back on.
    EXPECT_EQ(parts.GetNextSlowIndex(), 0U);

    parts.mUpdatesEnabled.store(true);
    parts.UpdatePass();
    EXPECT_EQ(added[0]->Ticks().size(), 1U) << "the due update runs on the next pass";
}

TEST_F(NMachinePartsTest, ARestartedTimeBaseDoesNotStallTheSlowUpdates)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);
    const std::vector<CountingPart*> added = AddFiveParts(parts);
    // Puts the schedule a minute further on, so that it lies far ahead once the time base
    // restarts.
    clock->AdvanceMs(60000);
    parts.ResetSchedule();
    parts.UpdatePass();
    ASSERT_EQ(added[0]->Ticks().size(), 1U);

    NThread::ResetTimePoint();
    // The manual clock has not moved since the last pass, so Bevel would normally have 100 ms to
    // wait. It is updated now because the tick has dropped far below the scheduled time.
    parts.UpdatePass();

    EXPECT_EQ(added[1]->Ticks().size(), 1U) << "a schedule far ahead of the tick counts as due";
}

TEST_F(NMachinePartsTest, AFailingPartIsLoggedAndTheOthersGoOn)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);
    const std::vector<CountingPart*> added = AddFiveParts(parts);
    added[0]->mThrows = true;
    parts.ResetSchedule();

    // The passes run from 0 to 240 ms, long enough to reach Bevel and Axis but too short for a
    // second round, so each has exactly one tick.
    RunPasses(parts, 25);

    EXPECT_EQ(added[1]->Ticks().size(), 1U);
    EXPECT_EQ(added[2]->Ticks().size(), 1U);
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "Failed to perform a slow update on part Size with error:"));
}

TEST_F(NMachinePartsTest, TheUpdateThreadWaitsForTheStartFlag)
{
    NScheduler scheduler;
    NMachineParts parts(&scheduler);
    const std::vector<CountingPart*> added = AddFiveParts(parts);
    parts.Resume();
    // Real time, not the manual clock: it gives the resumed thread a chance to update a part too
    // early, which would show in the ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(added[0]->Ticks().empty());

    parts.mStartUpdates.store(true);

    EXPECT_TRUE(WaitUntil([&] { return !added[0]->Ticks().empty(); }));
    // The thread runs in real time but its schedule follows the manual clock. Each step moves that
    // clock by 10 ms and then sleeps so the thread can make a pass; the 40 steps allow up to 400
    // ms of schedule time for an update due after 100 ms.
    for (int step = 0; step < 40 && added[1]->Ticks().empty(); ++step) {
        clock->AdvanceMs(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_FALSE(added[1]->Ticks().empty());
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "Update Thread started."));
}

TEST_F(NMachinePartsTest, TheStopTaskStopsEveryCommandAndEndsInStopState2)
{
    NScheduler scheduler;
    // The stop runs as a task of the scheduler, so without this the call below would end in a
    // timeout.
    scheduler.Resume();
    NMachineParts parts(&scheduler);
    parts.mSimulationMode.SetValue(true);
    parts.CreateParts();
    ASSERT_EQ(parts.GetStopState(), NMachineParts::NO_STOP);

    // Returns after the task has finished, which is why the state and the commands can be checked
    // without polling.
    parts.StopFromThread(nullptr);

    EXPECT_EQ(parts.GetStopState(), NMachineParts::STOP_COMPLETED);
    for (NPart* part : parts.GetParts()) {
        for (NPartCommand* command : part->GetCommands()) {
            EXPECT_TRUE(command->IsStopRequested()) << part->GetUID() << " " << command->GetLogName();
        }
    }
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "Stop requested"));
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "Scheduled stop done."));
}

TEST_F(NMachinePartsTest, AStopWithoutPartsStillCompletes)
{
    NScheduler scheduler;
    scheduler.Resume();
    NMachineParts parts(&scheduler);

    parts.StopFromThread(nullptr);

    EXPECT_EQ(parts.GetStopState(), NMachineParts::STOP_COMPLETED);
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "Stop completed"));
}

// The timeout is both logged and thrown to the caller, and the stop state is back at NO_STOP
// afterwards, not left in the middle of a stop.
TEST_F(NMachinePartsTest, AStopThatDoesNotFinishInTimeIsReportedToTheCaller)
{
    NScheduler scheduler; // never resumed: the task is never run
    NMachineParts parts(&scheduler);

    try {
        parts.StopFromThread(nullptr);
        FAIL() << "the stop cannot have finished";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.GetMessage().GetKey(), "STOP_TIMEOUT");
    }
    EXPECT_EQ(parts.GetStopState(), NMachineParts::NO_STOP);
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "Failed to stop machine from scheduler with error:"));
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "Timeout executing task"));
}

} // namespace
