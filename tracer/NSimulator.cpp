/*
 * Runs queued changes of the simulated hardware on one thread, each once its delay has passed.
 * Execute takes one due or cancelled command at a time from the list and, when there is none,
 * sleeps until the earliest due time. Adding and cancelling wake it through mLook. The list and
 * the sleep have separate locks, and a command runs with neither held.
 */
#include "tracer/NSimulator.h"

#include "utils/NStreamLock.h"

#include <algorithm>

NSimulator::NSimulator(const char* threadName, const char* lockName)
    : NThread(this, 1, threadName), mListLock(lockName, NSemaphore::LOCK)
{
}

void NSimulator::StopExecute()
{
    {
        // Set under the sleep lock, so the thread cannot test the flag, miss the notification and
        // then sleep on.
        const std::lock_guard<std::mutex> hold(mSleepLock);
        mTerminate.store(true);
    }
    mWake.NotifyAll();
}

void NSimulator::AddCommand(std::unique_ptr<NSimulatorCommand> command)
{
    // The delay counts from queueing. The tick is set before the push because the thread may take
    // the command at once.
    command->mStartTick = NThread::GetTickMs();
    {
        const NUtils::NStreamLock hold(mListLock);
        mCommands.push_back(std::move(command));
    }
    Look();
}

void NSimulator::Look()
{
    {
        const std::lock_guard<std::mutex> hold(mSleepLock);
        mLook = true;
    }
    mWake.NotifyAll();
}

void NSimulator::CancelCommands(const std::string& name)
{
    {
        const NUtils::NStreamLock hold(mListLock);
        for (const auto& command : mCommands) {
            if (command->mName == name) {
                // Only marked here; the thread removes it on its next walk, which Look triggers.
                command->mCancelled = true;
            }
        }
    }
    Look();
}

size_t NSimulator::GetCommandCount() const
{
    const NUtils::NStreamLock hold(mListLock);
    return mCommands.size();
}

std::unique_ptr<NSimulatorCommand> NSimulator::TakeNext(bool& due, int64_t& nextDueMs)
{
    nextDueMs = NTickCondition::NO_DEADLINE;
    // The walk holds the lock: the stop command marks entries while we look.
    const NUtils::NStreamLock hold(mListLock);
    for (auto entry = mCommands.begin(); entry != mCommands.end(); ++entry) {
        const int64_t now = NThread::GetTickMs();
        const int64_t dueAfter = (*entry)->mStartTick + (*entry)->mDelay;
        due = dueAfter < now;
        // Due means strictly later: start 1000 with delay 50 is due at 1051, hence the added 1.
        // The minimum is complete only when the walk finds nothing to take.
        nextDueMs = std::min(nextDueMs, dueAfter + 1);
        if (due || (*entry)->mCancelled) {
            std::unique_ptr<NSimulatorCommand> taken = std::move(*entry);
            mCommands.erase(entry);
            return taken;
        }
    }
    return nullptr;
}

void NSimulator::RunCommand(NSimulatorCommand& command)
{
    try {
        command.Execute();
    } catch (...) {
        // One failing change must not end the simulated hardware's clock.
        SetLastError(TranslateCurrentException(GetName()));
    }
}

void NSimulator::Execute()
{
    while (!mTerminate.load()) {
        bool due = false;
        int64_t nextDueMs = NTickCondition::NO_DEADLINE;
        const std::unique_ptr<NSimulatorCommand> next = TakeNext(due, nextDueMs);
        if (next) {
            // Executed outside the lock: observers of the target may queue new commands.
            if (due) {
                RunCommand(*next);
            }
            continue;
        }
        SleepUntilDue(nextDueMs);
    }
}

void NSimulator::SleepUntilDue(int64_t nextDueMs)
{
    std::unique_lock<std::mutex> hold(mSleepLock);
    // A command queued or cancelled since the walk has set the flag: look again now.
    if (!mLook && !mTerminate.load()) {
        const std::shared_ptr<NTickClock> clock = NTickClock::Get();
        const int64_t deadlineNs =
            nextDueMs == NTickCondition::NO_DEADLINE
                ? NTickCondition::NO_DEADLINE
                : clock->NowNs() + std::max<int64_t>(0, nextDueMs - NThread::GetTickMs()) * 1000000;
        mWake.WaitUntil(hold, *clock, deadlineNs);
    }
    // Cleared before the next walk, so a Look arriving from here on prevents the following sleep.
    mLook = false;
}
