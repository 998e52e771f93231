#include "machine/NLoginTimer.h"

#include "utils/NThread.h"

#include <chrono>

NLoginTimer::NLoginTimer(std::function<void()> action) : mAction(std::move(action)), mThread([this] { Run(); })
{
}

NLoginTimer::~NLoginTimer()
{
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
}

void NLoginTimer::Restart(int64_t delayMs)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mStartMs = NThread::GetTickMs();
    mDelayMs = delayMs;
    mArmed = true;
}

void NLoginTimer::Cancel()
{
    const std::lock_guard<std::mutex> hold(mLock);
    mArmed = false;
}

bool NLoginTimer::IsRunning() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mArmed;
}

void NLoginTimer::Run()
{
    std::unique_lock<std::mutex> hold(mLock);
    while (!mStop) {
        // Polls the tick rather than sleeping until the deadline: the tick clock may
        // be moved by hand or restart from 0.
        mWake.wait_for(hold, std::chrono::milliseconds(POLL_MS));
        if (mStop || !mArmed) {
            continue;
        }
        const int64_t now = NThread::GetTickMs();
        if (now < mStartMs) {
            // The time base restarted (the tracer worker rebases it): count from now
            // rather than wait for the old deadline to come round again.
            mStartMs = now;
        }
        if (now - mStartMs < mDelayMs) {
            continue;
        }
        mArmed = false;
        hold.unlock();
        try {
            mAction();
        } catch (...) {
            NThread::TranslateCurrentException("LoginTimer");
        }
        hold.lock();
    }
}
