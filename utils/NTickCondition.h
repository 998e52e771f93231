#pragma once

#include "utils/NTickClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// A condition variable for a thread that sleeps until something happens or a
// deadline on a tick clock comes. On the steady clock the wait is an ordinary
// timed wait; a clock that moves only by hand (the tests' manual clock) has no
// real time to wait for, so the wait lasts until the clock is moved, which wakes
// every such condition. Either way an idle thread costs no wake-up.
//
// The condition guards nothing of its own: it is bound to the mutex of the state
// its waiter looks at, and a clock move takes that mutex before it wakes, so a
// move is never lost between the waiter's look and its wait.
class NTickCondition {
public:
    explicit NTickCondition(std::mutex& lock);
    // For a thread that sleeps in poll() on descriptors of its own rather than on a
    // condition: a clock moved by hand calls onClockMoved, with the bound mutex held,
    // where it wakes the waiters of a condition, and onClockMoved wakes that thread
    // (through a descriptor it polls).
    NTickCondition(std::mutex& lock, std::function<void()> onClockMoved);
    ~NTickCondition();
    NTickCondition(const NTickCondition&) = delete;
    NTickCondition& operator=(const NTickCondition&) = delete;

    void NotifyAll();

    // Waits (hold owns the bound mutex) until notified, the clock moved by hand, or
    // clock reaches deadlineNs; a deadline of NO_DEADLINE waits for a notice only.
    // Wakes may be spurious: the caller looks again.
    void WaitUntil(std::unique_lock<std::mutex>& hold, const NTickClock& clock, int64_t deadlineNs);
    // A wait for a notice only.
    void Wait(std::unique_lock<std::mutex>& hold);

    static constexpr int64_t NO_DEADLINE = INT64_MAX;

    // Real nanoseconds until clock reaches deadlineNs, for a thread that waits in poll();
    // NO_DEADLINE when no real time brings it there (no deadline, or a clock moved by
    // hand, whose moves wake it through onClockMoved).
    static int64_t RealWaitNs(const NTickClock& clock, int64_t deadlineNs);

    // Called by a clock that was moved by hand: every condition wakes and looks.
    static void ClockMoved();

private:
    void WaitAtMost(std::unique_lock<std::mutex>& hold, int64_t realNs);

    std::mutex& mLock;
    std::condition_variable mWake;
    const std::function<void()> mOnClockMoved;
};
