#pragma once

#include "Cycle_types.h"
#include "hmi/NUxBool.h"
#include "hmi/NUxDouble.h"
#include "hmi/NUxInteger.h"
#include "hmi/NUxString.h"
#include "params/NBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "utils/NObserver.h"
#include "utils/NWorker.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class NCycleStatus;

// The cycle display of the message page: process name and state, start, pause and
// stop buttons that write their command texts into the system command value, the
// estimated and elapsed seconds with the progress, and the two alarms. Its own
// thread, its worker's, counts the elapsed seconds of a running cycle.
//
// A command's "disable" is true exactly while its action is not allowed: the
// status flags "CanBeStarted", "CanBePaused" and "CanBeStopped" travel negated, and
// only outwards; nothing from the UX server is applied to them.
class NUxCycleControl final : public UxCycleControl, public NObserver, public NWorker::Owner {
public:
    static constexpr const char* CYCLE_START = "CYCLE_START";
    static constexpr const char* CYCLE_PAUSE = "CYCLE_PAUSE";
    static constexpr const char* CYCLE_STOP = "CYCLE_STOP";
    static constexpr const char* PAUSE_PHASE = "PAUSE_PHASE";

    // The values the message page shows for a message, sent with nothing: they only
    // set what the next notification of a parameter is compared with.
    struct Shown {
        std::string mName;
        std::string mState;
        int mEstimated = 0;
        int mElapsed = 0;
        double mProgress = 0.0;
        bool mStart = false;
        bool mPause = false;
        bool mStop = true;
    };

    // status may be null: the record is then filled with fixed values and nothing is
    // bound or counted. period: the time thread's step (one second on the machine).
    NUxCycleControl(std::string prefix, std::string commandUri, NCycleStatus* status,
                    std::chrono::milliseconds period = std::chrono::milliseconds(1000));
    NUxCycleControl(const NUxCycleControl&) = delete;
    NUxCycleControl& operator=(const NUxCycleControl&) = delete;
    ~NUxCycleControl() override;

    // Recomputes the progress on a change of the elapsed or estimated seconds, and
    // the commands' disable on a change of the status flags.
    void UpdateObserver(NObservable* source, void* hint) override;
    // One step of the time thread: one more second of a running, unpaused cycle.
    void CountOnce();
    void SetShown(const Shown& shown);

    UxCycleControl Record() const;
    NUIDoubleParam& Progress() { return mProgressPercent; }

private:
    void Bind(const std::string& widgetPrefix);
    void FillUnbound(const std::string& widgetPrefix);
    UxCommand MakeCommand(const char* text, const char* icon, const char* pausedIcon, bool withStatus) const;
    void UpdateProgress();
    void UpdateDisable(size_t command, const NBoolParam& allowed);
    void TimeThread();
    void AttachWorker(NWorker*) override {}
    void RequestStopForJoin() override;
    // Once the time thread has ended: the status no longer calls this display.
    void StopObserving();

    NCycleStatus* mStatus;
    NUIDoubleParam mProgressPercent;
    std::string mPrefix;
    std::string mCommandUri;
    NBoolParam mHideRecut;
    NBoolParam mHideError;
    // Whether each command's action is allowed, as last sent.
    std::string mDisableUri[3];

    std::unique_ptr<NUxBool> mRecutAlarm;
    std::unique_ptr<NUxBool> mErrorAlarm;
    NUxInteger mElapsed;
    NUxInteger mEstimated;
    std::unique_ptr<NUxDouble> mProgress;
    NUxString mErrorText;

    // The record and the counting step: the time thread, the cycle thread (new
    // messages) and the threads that change the status flags meet here.
    mutable std::recursive_mutex mLock;
    const std::chrono::milliseconds mPeriod;
    std::mutex mStopLock;
    std::condition_variable mStopSignal;
    bool mStopRequested = false;
    NWorker mWorker{*this, [this] { StopObserving(); }};
};
