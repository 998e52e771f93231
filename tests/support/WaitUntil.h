#pragma once

#include "tests/support/TimeScale.h"

#include <chrono>
#include <functional>
#include <thread>

namespace ZandorTest {

// Looks again every pass until the condition holds or the time, scaled for this
// machine (TimeScale), is up; true when it held. For what a test can only look at
// from outside (a file, a console, a queue of the broker): the test still waits for
// what it checks, never for a fixed time, and stays bounded when nothing comes.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds pass = std::chrono::milliseconds(5))
{
    const auto end = std::chrono::steady_clock::now() + Scaled(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            // Whatever came during the last pass still counts.
            return condition();
        }
        std::this_thread::sleep_for(pass);
    }
    return true;
}

} // namespace ZandorTest
