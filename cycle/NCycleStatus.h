#pragma once

#include "params/NBoolParam.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"

#include <atomic>
#include <mutex>

// The status record of a cycle, observed by the pages. The three request flags are
// raised by HMI threads and read and lowered by the cycle thread: they are changed
// only through the setters below, which keep an atomic copy for the readers and
// change the parameter (notifying its observers) under one lock.
class NCycleStatus {
public:
    NCycleStatus();
    NCycleStatus(const NCycleStatus&) = delete;
    NCycleStatus& operator=(const NCycleStatus&) = delete;
    virtual ~NCycleStatus() = default;

    void SetExitRequested(bool value) { SetFlag(ExitRequested, mExit, value); }
    void SetStopRequested(bool value) { SetFlag(StopRequested, mStop, value); }
    void SetPauseRequested(bool value) { SetFlag(PauseRequested, mPause, value); }
    bool IsExitRequested() const { return mExit.load(std::memory_order_acquire); }
    bool IsStopRequested() const { return mStop.load(std::memory_order_acquire); }
    bool IsPauseRequested() const { return mPause.load(std::memory_order_acquire); }

    NUtils::NParamGroup mGroup{"status"};
    NStringParam CycleState;
    NStringParam StateInfo;
    NIntParam EstimatedCycleTime;
    NIntParam ElapsedTime;
    NBoolParam CanBeStopped;
    NBoolParam CanBePaused;
    NBoolParam CanBeStarted;
    NStringParam CycleControlErrorText;
    NBoolParam ExitRequested;
    NBoolParam StopRequested;
    NBoolParam PauseRequested;
    NBoolParam CycleRunning;

private:
    void SetFlag(NBoolParam& param, std::atomic<bool>& copy, bool value);

    std::recursive_mutex mFlagLock;
    std::atomic<bool> mExit{false};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mPause{false};
};
