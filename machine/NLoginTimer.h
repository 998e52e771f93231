#pragma once

#include "utils/NTickCondition.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// The time-out of a login: one deadline on the process's tick clock, restarted by
// every accepted login and cancelled by a return to the base level, so that an
// earlier login's time-out never cuts a later login short. Its own thread calls the
// action once when the deadline passes; it sleeps until then, or until a login
// arms it.
class NLoginTimer {
public:
    explicit NLoginTimer(std::function<void()> action);
    ~NLoginTimer();
    NLoginTimer(const NLoginTimer&) = delete;
    NLoginTimer& operator=(const NLoginTimer&) = delete;

    // The action follows delayMs after now, replacing any earlier deadline.
    void Restart(int64_t delayMs);
    void Cancel();
    bool IsRunning() const;

private:
    void Run();

    std::function<void()> mAction;
    mutable std::mutex mLock;
    NTickCondition mWake{mLock};
    bool mArmed = false;
    int64_t mStartMs = 0;
    int64_t mDelayMs = 0;
    bool mStop = false;
    std::thread mThread;
};
