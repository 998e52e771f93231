/*
 * Runs Execute on a thread that each Resume starts afresh after stopping an earlier run, with a
 * stop flag that cuts sleeps short and an escaped exception kept as the last error.
 */
#include "utils/NThreadNew.h"

#include "utils/NThread.h"

#include <chrono>

NThreadNew::NThreadNew(std::string name) : mName(std::move(name))
{
}

// The subclass's worker has joined the thread already: it went with the subclass.
NThreadNew::~NThreadNew() = default;

void NThreadNew::AttachWorker(NWorker* worker)
{
    mWorker = worker;
}

void NThreadNew::Resume()
{
    NWorker::Require(mWorker, mName);
    Stop();
    // Lowered after Stop, which may leave it raised; the new run's sleeps would otherwise end at
    // once.
    mStop.store(false);
    mWorker->Start([this] {
        try {
            Execute();
        } catch (...) {
            SetLastError(NThread::TranslateCurrentException(mName));
        }
    });
}

void NThreadNew::RequestStopForJoin()
{
    {
        // Held so that a sleeper between its look at the flag and its wait cannot miss the
        // wake-up.
        const std::lock_guard<std::mutex> hold(mSleepLock);
        mStop.store(true);
    }
    mWake.notify_all();
    WakeForStop();
}

void NThreadNew::Stop()
{
    if (mWorker != nullptr) {
        mWorker->Stop();
    }
}

bool NThreadNew::SleepUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> hold(mSleepLock);
    return !mWake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return mStop.load(); });
}

NUtils::NWException NThreadNew::GetLastError() const
{
    const std::lock_guard<std::mutex> hold(mErrorLock);
    return mLastError;
}

void NThreadNew::SetLastError(const NUtils::NWException& error)
{
    {
        const std::lock_guard<std::mutex> hold(mErrorLock);
        mLastError = error;
    }
    mErrorFlag.store(true);
}
