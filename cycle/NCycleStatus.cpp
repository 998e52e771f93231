#include "cycle/NCycleStatus.h"

NCycleStatus::NCycleStatus()
{
    CycleState.Init("", "CycleState");
    StateInfo.Init("", "StateInfo");
    EstimatedCycleTime.Init(0, 0, 2147483647, "EstimatedCycleTime");
    ElapsedTime.Init(0, 0, 2147483647, "ElapsedTime");
    CanBeStopped.Init(false, "CanBeStopped");
    CanBePaused.Init(true, "CanBePaused");
    CanBeStarted.Init(true, "CanBeStarted");
    CycleControlErrorText.Init("", "CycleControlErrorText");
    ExitRequested.Init(false, "ExitRequested");
    StopRequested.Init(false, "StopRequested");
    PauseRequested.Init(false, "PauseRequested");
    CycleRunning.Init(false, "CycleRunning");
    for (NParam* param : std::initializer_list<NParam*>{&CycleState, &ExitRequested, &StopRequested, &PauseRequested,
                                                        &CycleRunning, &StateInfo, &EstimatedCycleTime}) {
        mGroup.Add(param);
    }
}

void NCycleStatus::SetFlag(NBoolParam& param, std::atomic<bool>& copy, bool value)
{
    // Recursive: an observer of the flag may set another flag from its callback.
    const std::lock_guard<std::recursive_mutex> hold(mFlagLock);
    // The copy first: an observer woken by the parameter (the cycle's doorbell) must
    // find the new value when it looks.
    copy.store(value, std::memory_order_release);
    param.SetValue(value);
}
