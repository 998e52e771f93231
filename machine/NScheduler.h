#pragma once

#include "machine/NSchedulerTask.h"
#include "utils/NLogSource.h"
#include "utils/NSemaphore.h"
#include "utils/NThread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// The thread "NPartCommandProcessor": runs queued tasks one after the other on its
// own thread, so that a caller can have work done away from its thread and wait for
// it. Tasks run while the scheduler holds its lock "SCHEDULER", so whoever queues
// meanwhile waits until the running task has finished. With no task queued the
// thread sleeps until one is; a task that does not want to run yet is looked at
// again every pass pause.
class NScheduler final : public NThread {
public:
    static constexpr int PASS_PAUSE_MS = 10;

    NScheduler();

    // Appends the task; the scheduler keeps it until it has run.
    void Queue(std::shared_ptr<NSchedulerTask> task);
    // True while the task is queued and has not run yet.
    bool IsPending(const std::shared_ptr<NSchedulerTask>& task) const;
    size_t GetTaskCount() const;

    void Execute() override;
    // One pass: every task that wants to run runs in queue order, then the done
    // ones leave the list.
    void RunPass();
    // Runs the task; nothing it throws leaves here, and it counts as done either way.
    void TryToExecuteTask(NSchedulerTask& task);

private:
    void StopExecute() override;
    void DropTasks();

    std::vector<std::shared_ptr<NSchedulerTask>> mTasks;
    NSemaphore mLock{"SCHEDULER", NSemaphore::LOCK};
    NLogSource mLogSource{"Scheduler"};
    std::atomic<bool> mStop{false};
    // The thread's sleep: a task queued (or the stop) since it last looked wakes it.
    std::mutex mWakeLock;
    std::condition_variable mWake;
    bool mQueued = false;
    // Queued tasks are dropped without being run once the thread has ended.
    NWorker mWorker{*this, [this] { DropTasks(); }};
};
