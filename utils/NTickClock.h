#pragma once

#include <cstdint>
#include <memory>

// The time source of every tick and time-out of the program. It must not follow
// steps of the wall clock (time sync at boot, an operator setting the date), or a
// pending time-out would fire at once or not for hours. The process uses a steady
// clock; tests install a clock they move by hand.
class NTickClock {
public:
    NTickClock() = default;
    NTickClock(const NTickClock&) = delete;
    NTickClock& operator=(const NTickClock&) = delete;
    virtual ~NTickClock() = default;

    // Nanoseconds from an arbitrary origin of this clock.
    virtual int64_t NowNs() const = 0;
    // False for a clock that stands still until moved by hand: no real wait brings
    // one of its deadlines nearer.
    virtual bool MovesByItself() const { return true; }

    // The clock of the process: a steady clock until another one is installed.
    static std::shared_ptr<NTickClock> Get();
    // Makes the given clock the process's clock and restarts the tick count from 0
    // on it (the tick's time base moves to the new clock's present).
    static void Install(std::shared_ptr<NTickClock> clock);
};
