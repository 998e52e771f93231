#pragma once

#include "utils/NTickClock.h"
#include "utils/NTickCondition.h"

#include <atomic>

// A tick source that stands still until moved: lets a test step time forward or
// back without waiting.
class NManualTickClock : public NTickClock {
public:
    explicit NManualTickClock(int64_t startNs = 0) : mNowNs(startNs) {}

    int64_t NowNs() const override { return mNowNs.load(); }
    bool MovesByItself() const override { return false; }
    // A move wakes every thread that waits for a tick deadline, to look again.
    void SetNs(int64_t ns)
    {
        mNowNs.store(ns);
        NTickCondition::ClockMoved();
    }
    void AdvanceMs(int64_t ms)
    {
        mNowNs.fetch_add(ms * 1000000);
        NTickCondition::ClockMoved();
    }

private:
    std::atomic<int64_t> mNowNs;
};
