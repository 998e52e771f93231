/*
 * Holds the process's one tick clock behind a mutex. Readers share ownership, so a clock replaced
 * by Install() lives on until its last reader lets go of it.
 */
#include "utils/NTickClock.h"

#include "utils/NProcessState.h"
#include "utils/NSteadyTickClock.h"
#include "utils/NThread.h"

#include <mutex>

namespace {

std::mutex& ClockLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<NTickClock>& CurrentClock()
{
    static std::shared_ptr<NTickClock> clock = std::make_shared<NSteadyTickClock>();
    return clock;
}

// Last of all: every thread of the process reads the tick.
const NProcessState::Registrar gClockState(NProcessState::UTILS, 0, "tick clock", [] { NTickClock::Install(nullptr); });

} // namespace

std::shared_ptr<NTickClock> NTickClock::Get()
{
    const std::lock_guard<std::mutex> hold(ClockLock());
    return CurrentClock();
}

void NTickClock::Install(std::shared_ptr<NTickClock> clock)
{
    if (!clock) {
        clock = std::make_shared<NSteadyTickClock>();
    }
    {
        const std::lock_guard<std::mutex> hold(ClockLock());
        CurrentClock() = clock;
    }
    // Done after the swap, so the count restarts on the new clock, and outside ClockLock(), which
    // is not recursive: a Get() under it would deadlock.
    NThread::ResetTimePoint();
}
