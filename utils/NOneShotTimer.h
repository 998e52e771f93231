#pragma once

#include <functional>

// Calls the callback once after delayMs milliseconds, on a detached thread of its
// own; returns at once. A delay of 0 or less calls it without waiting. The timer
// cannot be cancelled, and runs even when its caller has ended meanwhile; a timer
// still pending when the process exits ends without calling, and the exit waits for a
// callback that is running.
void oneShotTimer(int delayMs, std::function<void()> callback);
