#pragma once

#include "utils/NSemaphore.h"

// Holds a picture's redraw semaphore for one scope, so that every way out of a
// redraw, an exception included, gives it back.
class NRedrawHold {
public:
    explicit NRedrawHold(const NSemaphore& semaphore) : mSemaphore(semaphore) { mSemaphore.P(); }
    NRedrawHold(const NRedrawHold&) = delete;
    NRedrawHold& operator=(const NRedrawHold&) = delete;
    ~NRedrawHold() { mSemaphore.V(); }

private:
    const NSemaphore& mSemaphore;
};
