/*
 * Runs queued tasks one after another on the scheduler's thread. Queue() appends under mLock and
 * then raises mQueued under mWakeLock; Execute() alternates RunPass() with a sleep on mWake. mLock
 * guards the list and the done flags, mWakeLock the sleep. Execute() takes mLock inside mWakeLock,
 * so code holding mLock must not ask for mWakeLock, or the two threads can block each other.
 */
#include "machine/NScheduler.h"

#include "utils/NLog.h"
#include "utils/NWException.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Holds an NSemaphore for one scope; P() already repeats a wait cut by a signal.
class Hold {
public:
    explicit Hold(const NSemaphore& lock) : mLock(lock) { mLock.P(); }
    ~Hold() { mLock.V(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    const NSemaphore& mLock;
};

} // namespace

NScheduler::NScheduler() : NThread(this, 1, "NPartCommandProcessor")
{
}

void NScheduler::StopExecute()
{
    {
        // Set under the lock so that the stop cannot fall between the thread's test and its sleep,
        // where the wake-up would be lost.
        const std::lock_guard<std::mutex> hold(mWakeLock);
        mStop.store(true);
    }
    mWake.notify_all();
}

void NScheduler::DropTasks()
{
    const Hold hold(mLock);
    mTasks.clear();
}

void NScheduler::Queue(std::shared_ptr<NSchedulerTask> task)
{
    if (!task) {
        return;
    }
    {
        const Hold hold(mLock);
        // Lets a task that has run be queued again.
        task->mDone = false;
        mTasks.push_back(std::move(task));
    }
    const std::lock_guard<std::mutex> hold(mWakeLock);
    mQueued = true;
    mWake.notify_all();
}

bool NScheduler::IsPending(const std::shared_ptr<NSchedulerTask>& task) const
{
    const Hold hold(mLock);
    // A null task is never in the list, so the flag is read only through a real pointer.
    const bool queued = std::find(mTasks.begin(), mTasks.end(), task) != mTasks.end();
    return queued && !task->mDone;
}

size_t NScheduler::GetTaskCount() const
{
    const Hold hold(mLock);
    return mTasks.size();
}

void NScheduler::Execute()
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_7, "started");
    while (!mStop.load()) {
        RunPass();
        std::unique_lock<std::mutex> hold(mWakeLock);
        if (GetTaskCount() == 0) {
            mWake.wait(hold, [this] { return mStop.load() || mQueued; });
        } else {
            // This wait ends early only for a stop; a newly queued task is met after the pause.
            mWake.wait_for(hold, std::chrono::milliseconds(PASS_PAUSE_MS), [this] { return mStop.load(); });
        }
        mQueued = false;
    }
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_7, "ended");
}

void NScheduler::RunPass()
{
    const Hold hold(mLock);
    // A task may queue another one only from another thread (the lock is held here),
    // so the list does not move under this walk.
    for (const auto& task : mTasks) {
        if (task->ShouldExecute()) {
            TryToExecuteTask(*task);
        }
    }
    mTasks.erase(std::remove_if(mTasks.begin(), mTasks.end(), [](const auto& task) { return task->mDone; }),
                 mTasks.end());
}

void NScheduler::TryToExecuteTask(NSchedulerTask& task)
{
    try {
        task.Execute();
    } catch (const NUtils::NWException& error) {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Error: %s", error.ToString().c_str());
    } catch (...) {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "System Error.");
    }
    // Set after a failure too, so a task that throws is not run again at the next pass.
    task.mDone = true;
}
