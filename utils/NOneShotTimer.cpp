#include "utils/NOneShotTimer.h"

#include "utils/NThread.h"

#include <chrono>
#include <thread>

void oneShotTimer(int delayMs, std::function<void()> callback)
{
    if (!callback) {
        return;
    }
    std::thread([delayMs, callback = std::move(callback)] {
        if (delayMs > 0) {
            // sleep_for resumes after a signal with the time left.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        try {
            callback();
        } catch (...) {
            // Nobody owns a timer to read an error from; the console line is all there is.
            NThread::TranslateCurrentException("oneShotTimer");
        }
    }).detach();
}
