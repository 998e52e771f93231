#include "machine/NLoginTimer.h"

#include "utils/NThread.h"

NLoginTimer::NLoginTimer(std::function<void()> action) : mAction(std::move(action))
{
    mWorker.Start([this] { Run(); });
}

void NLoginTimer::RequestStopForJoin()
{
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mStop = true;
    }
    mWake.NotifyAll();
}

void NLoginTimer::Restart(int64_t delayMs)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mStartMs = NThread::GetTickMs();
    mDelayMs = delayMs;
    mArmed = true;
    mWake.NotifyAll();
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
        if (!mArmed) {
            mWake.Wait(hold);
            continue;
        }
        const int64_t now = NThread::GetTickMs();
        if (now < mStartMs) {
            // The time base restarted (the tracer worker rebases it): count from now
            // rather than wait for the old deadline to come round again.
            mStartMs = now;
        }
        if (now - mStartMs < mDelayMs) {
            // The tick counts whole milliseconds: after this long it has reached the deadline.
            const std::shared_ptr<NTickClock> clock = NTickClock::Get();
            mWake.WaitUntil(hold, *clock, clock->NowNs() + (mStartMs + mDelayMs - now) * 1000000);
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
