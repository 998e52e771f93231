/*
 * Runs an NScheduler with small tasks that write their names into a shared RunLog, so a test can
 * tell which tasks ran and in what order. Tests that call RunPass check the result as soon as it
 * returns; one test calls Resume instead and has to wait for the scheduler's own thread. The log
 * belongs to the fixture, while schedulers and tasks are locals of the test body, so the log
 * outlives the tasks that refer to it.
 */
#include "tests/machine/MachineSettingsTestSupport.h"

#include "machine/NScheduler.h"
#include "machine/NSchedulerTask.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using MachineTest::LogHas;
using MachineTest::SettingsFolder;
using MachineTest::WaitUntil;

namespace {

// Records the order in which tasks ran.
struct RunLog {
    void Add(const std::string& name)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mNames.push_back(name);
    }
    // Returns a copy made under the lock, so a test can compare it at leisure while a scheduler
    // thread may still be adding names.
    std::vector<std::string> Names()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mNames;
    }
    std::mutex mLock;
    std::vector<std::string> mNames;
};

class RecordingTask : public NSchedulerTask {
public:
    enum class Outcome { RUN, THROW_NW, THROW_OTHER };
    RecordingTask(std::string name, RunLog& log, Outcome outcome = Outcome::RUN)
        : NSchedulerTask(std::move(name)), mLog(log), mOutcome(outcome)
    {
    }
    void Execute() override
    {
        // The name goes into the log before any throw, so a failing task still leaves a trace that
        // it was started.
        mLog.Add(GetName());
        if (mOutcome == Outcome::THROW_NW) {
            throw NUtils::NWException("task failed on purpose");
        }
        if (mOutcome == Outcome::THROW_OTHER) {
            throw std::runtime_error("not ours");
        }
    }
    bool ShouldExecute() const override { return mReady.load(); }
    // Atomic so that a test can flip it while a scheduler thread reads it through ShouldExecute.
    std::atomic<bool> mReady{true};

private:
    RunLog& mLog;
    Outcome mOutcome;
};

class NSchedulerTest : public testing::Test {
protected:
    SettingsFolder folder;
    RunLog log;
};

TEST_F(NSchedulerTest, TasksQueuedBeforeAPassRunInQueueOrderAndLeave)
{
    NScheduler scheduler;
    auto first = std::make_shared<RecordingTask>("first", log);
    auto second = std::make_shared<RecordingTask>("second", log);
    scheduler.Queue(first);
    scheduler.Queue(second);
    EXPECT_TRUE(scheduler.IsPending(first));

    scheduler.RunPass();

    EXPECT_EQ(log.Names(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(scheduler.GetTaskCount(), 0U);
    EXPECT_FALSE(scheduler.IsPending(first));
    EXPECT_FALSE(scheduler.IsPending(second));
}

TEST_F(NSchedulerTest, AFailingTaskIsLoggedCountsAsDoneAndLeaves)
{
    NScheduler scheduler;
    auto failing = std::make_shared<RecordingTask>("failing", log, RecordingTask::Outcome::THROW_NW);
    auto foreign = std::make_shared<RecordingTask>("foreign", log, RecordingTask::Outcome::THROW_OTHER);
    auto after = std::make_shared<RecordingTask>("after", log);
    scheduler.Queue(failing);
    scheduler.Queue(foreign);
    scheduler.Queue(after);

    // Both exceptions have to be caught per task inside the pass. If one ended the pass, "after"
    // would be missing from the log below.
    EXPECT_NO_THROW(scheduler.RunPass());

    EXPECT_EQ(log.Names(), (std::vector<std::string>{"failing", "foreign", "after"}));
    EXPECT_EQ(scheduler.GetTaskCount(), 0U);
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "Error: "));
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "task failed on purpose"));
    EXPECT_TRUE(LogHas(NLog::LOG_MACHINE, "System Error."));
}

TEST_F(NSchedulerTest, ATaskThatIsNotReadyStaysQueued)
{
    NScheduler scheduler;
    auto waiting = std::make_shared<RecordingTask>("waiting", log);
    waiting->mReady.store(false);
    scheduler.Queue(waiting);

    // A task that answers false is neither run nor removed, so the same queue entry is picked up
    // by the second pass.
    scheduler.RunPass();
    EXPECT_TRUE(scheduler.IsPending(waiting));
    EXPECT_TRUE(log.Names().empty());

    waiting->mReady.store(true);
    scheduler.RunPass();
    EXPECT_FALSE(scheduler.IsPending(waiting));
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"waiting"}));
}

TEST_F(NSchedulerTest, TheThreadRunsAQueuedTask)
{
    NScheduler scheduler;
    scheduler.Resume();
    auto task = std::make_shared<RecordingTask>("threaded", log);

    scheduler.Queue(task);

    // The thread works in its own time, hence the polling. Reading the log right after it relies
    // on the task staying pending until Execute has recorded the name.
    EXPECT_TRUE(WaitUntil([&] { return !scheduler.IsPending(task); }));
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"threaded"}));
}

TEST_F(NSchedulerTest, DestroyingTheSchedulerDropsQueuedTasksWithoutRunningThem)
{
    auto task = std::make_shared<RecordingTask>("never", log);
    {
        NScheduler scheduler;
        scheduler.Queue(task);
    }
    EXPECT_TRUE(log.Names().empty());
    // The test's own pointer is the one reference left; a higher count would mean the destroyed
    // scheduler's queue still held the task.
    EXPECT_EQ(task.use_count(), 1) << "the scheduler let go of the task";
}

} // namespace
