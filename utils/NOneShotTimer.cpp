#include "utils/NOneShotTimer.h"

#include "utils/NThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The timers not yet ended. A timer thread is detached, so nobody joins it: without
// this count a timer could still be running its callback while the process's exit
// destroys the objects the callback (or the report of its error) uses. The registry is
// destroyed at that exit before everything built ahead of it; it then lets pending
// timers end without calling and waits for the callbacks already running.
class TimerRegistry {
public:
    TimerRegistry() { NThread::PrepareErrorTexts(); }
    TimerRegistry(const TimerRegistry&) = delete;
    TimerRegistry& operator=(const TimerRegistry&) = delete;

    ~TimerRegistry()
    {
        std::unique_lock<std::mutex> hold(mLock);
        mClosing = true;
        mWake.notify_all();
        mWake.wait(hold, [this] { return mRunning == 0; });
    }

    void Enter()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        ++mRunning;
    }

    // False when the process ends before the deadline: the callback is then not called.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> hold(mLock);
        return !mWake.wait_until(hold, deadline, [this] { return mClosing; });
    }

    bool IsClosing()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mClosing;
    }

    // The thread's last touch of the registry: after it, the exit may destroy it.
    void Leave()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        --mRunning;
        mWake.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mWake;
    int mRunning = 0;
    bool mClosing = false;
};

TimerRegistry& Registry()
{
    static TimerRegistry registry;
    return registry;
}

void RunTimer(TimerRegistry& registry, int delayMs, std::function<void()>& callback)
{
    // The deadline is on the steady clock: a wall-clock step neither delays nor hastens it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs > 0 ? delayMs : 0);
    const bool due = delayMs > 0 ? registry.WaitUntil(deadline) : !registry.IsClosing();
    if (!due) {
        return;
    }
    try {
        callback();
    } catch (...) {
        // Nobody owns a timer to read an error from; the console line is all there is.
        NThread::TranslateCurrentException("oneShotTimer");
    }
}

} // namespace

void oneShotTimer(int delayMs, std::function<void()> callback)
{
    if (!callback) {
        return;
    }
    TimerRegistry& registry = Registry();
    registry.Enter();
    try {
        std::thread([delayMs, &registry, callback = std::move(callback)]() mutable {
            RunTimer(registry, delayMs, callback);
            // What the callback holds goes before the exit may go on.
            callback = nullptr;
            registry.Leave();
        }).detach();
    } catch (...) {
        registry.Leave();
        throw;
    }
}
