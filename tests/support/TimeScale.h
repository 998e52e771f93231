#pragma once

#include <chrono>

namespace ZandorTest {

// How many times slower than natively this test program runs: the environment's
// ZANDOR_TEST_TIME_SCALE (a number, at least 1), else the build's own factor (1
// natively). The arm64 build runs its tests under user-mode emulation, several
// times slower, and sets it (see cmake/Zandor.cmake). Every time-out that waits for
// something that has to happen is multiplied by it, so a slow machine never fails a
// test that a fast one passes; what the test checks stays the same.
double TimeScale();

// A time-out for this machine: d times TimeScale(), in whole milliseconds.
template <class Rep, class Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> d)
{
    const auto ms = std::chrono::duration<double, std::milli>(d).count() * TimeScale();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms + 0.5));
}

} // namespace ZandorTest
