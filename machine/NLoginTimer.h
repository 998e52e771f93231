#pragma once

#include "utils/NTickCondition.h"
#include "utils/NWorker.h"

#include <cstdint>
#include <functional>
#include <mutex>

// The time-out of a login: one deadline on the process's tick clock, restarted by
// every accepted login and cancelled by a return to the base level, so that an
// earlier login's time-out never cuts a later login short. Its own thread calls the
// action once when the deadline passes; it sleeps until then, or until a login
// arms it. The thread is the worker's, which stops and joins it as the timer goes.
class NLoginTimer final : public NWorker::Owner {
public:
    explicit NLoginTimer(std::function<void()> action);

    // The action follows delayMs after now, replacing any earlier deadline.
    void Restart(int64_t delayMs);
    void Cancel();
    bool IsRunning() const;

private:
    void AttachWorker(NWorker*) override {}
    void RequestStopForJoin() override;
    void Run();

    std::function<void()> mAction;
    mutable std::mutex mLock;
    NTickCondition mWake{mLock};
    bool mArmed = false;
    int64_t mStartMs = 0;
    int64_t mDelayMs = 0;
    bool mStop = false;
    NWorker mWorker{*this};
};
