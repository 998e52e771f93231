#include "tracer/NSimulator.h"

#include "utils/NStreamLock.h"

#include <chrono>

namespace {

constexpr auto kIdleLook = std::chrono::milliseconds(100);

} // namespace

NSimulator::NSimulator(const char* threadName, const char* lockName)
    : NThread(this, 1, threadName), mListLock(lockName, NSemaphore::LOCK)
{
}

NSimulator::~NSimulator()
{
    {
        const std::lock_guard<std::mutex> hold(mSleepLock);
        mTerminate.store(true);
    }
    mWake.notify_all();
    WaitForEnd();
}

void NSimulator::AddCommand(std::unique_ptr<NSimulatorCommand> command)
{
    command->mStartTick = NThread::GetTickMs();
    const NUtils::NStreamLock hold(mListLock);
    mCommands.push_back(std::move(command));
}

void NSimulator::CancelCommands(const std::string& name)
{
    const NUtils::NStreamLock hold(mListLock);
    for (const auto& command : mCommands) {
        if (command->mName == name) {
            command->mCancelled = true;
        }
    }
}

size_t NSimulator::GetCommandCount() const
{
    const NUtils::NStreamLock hold(mListLock);
    return mCommands.size();
}

std::unique_ptr<NSimulatorCommand> NSimulator::TakeNext(bool& due)
{
    // The walk holds the lock: the stop command marks entries while we look.
    const NUtils::NStreamLock hold(mListLock);
    for (auto entry = mCommands.begin(); entry != mCommands.end(); ++entry) {
        const int64_t now = NThread::GetTickMs();
        due = (*entry)->mStartTick + (*entry)->mDelay < now;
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
        const std::unique_ptr<NSimulatorCommand> next = TakeNext(due);
        if (next) {
            // Executed outside the lock: observers of the target may queue new commands.
            if (due) {
                RunCommand(*next);
            }
            continue;
        }
        std::unique_lock<std::mutex> hold(mSleepLock);
        mWake.wait_for(hold, kIdleLook, [this] { return mTerminate.load(); });
    }
}
