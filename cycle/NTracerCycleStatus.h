#pragma once

#include "cycle/NCycleStatus.h"
#include "cycle/NTraceDefaults.h"
#include "cycle/NTracerStateCatalog.h"
#include "machine/VerificationCheckList.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "tracer/NTraceCycleOptions.h"
#include "utils/NObserver.h"

#include <memory>
#include <string>

class NDcsConnection;
class NPreferences;

namespace NJob {
class NTray;
}

// The one object through which the cycle, its states, the pages and the HMI's cycle
// interface share the cycle's situation: the running state, the operator's requests
// and trace options, the current job, the verification flags and the host links.
class NTracerCycleStatus : public NCycleStatus, public NObserver {
public:
    // Character codes of the current eye.
    static constexpr int EYE_RIGHT = 82;
    static constexpr int EYE_LEFT = 76;
    static constexpr int EYE_BOTH = 66;

    // The trace defaults of the preferences, observed for the program's life.
    explicit NTracerCycleStatus(NPreferences* preferences);
    explicit NTracerCycleStatus(const NTraceDefaults& defaults);
    ~NTracerCycleStatus() override;

    // Copies the trace defaults again, each side unless it keeps the previous settings.
    void UpdateObserver(NObservable* source, void* hint) override;
    // The id of the running state.
    std::string GetLogSource() const { return CycleState.GetValue(); }

    VerificationCheckList* GetVerificationChecks() { return &mVerificationCheckList; }
    NTracerStateCatalog& GetStateCatalog() { return mStateCatalog; }

    // Plain flags of the cycle thread: reset done, reset required, menu enabled.
    bool mResetDone = false;
    bool mResetRequired = false;
    bool mMenuEnabled = false;

    NIntParam mCurrentEye;
    NUIBoolParam CurrentJobProtection;
    NTraceCycleOptions mTraceOptions;
    // Not owned: the program's one tray.
    NJob::NTray* mCurrentJob = nullptr;
    std::shared_ptr<NDcsConnection> mLocalFileConnection;
    std::shared_ptr<NDcsConnection> mSerialHostConnection;
    std::shared_ptr<NDcsConnection> mEthernetHostConnection;
    NBoolParam ClearLastJob;
    NBoolParam LensFinished;

    NUIBoolParam ACTION_BANDAID_CALIBRATION;
    NUIBoolParam ACTION_LENS_SIZE_CALIBRATION;
    NUIBoolParam ACTION_FRAME_SIZE_AXIS_CALIBRATION;
    NUIBoolParam ACTION_PATTERN_SIZE_AXIS_CALIBRATION;
    NUIBoolParam ACTION_FRAME_BEVEL_CALIBRATION;
    NUIBoolParam ACTION_VERIFY_FRAME_SIZE;
    NUIBoolParam ACTION_VERIFY_FRAME_AXIS_RIGHT;
    NUIBoolParam ACTION_VERIFY_FRAME_AXIS_LEFT;
    NUIBoolParam ACTION_VERIFY_PATTERN_AXIS;
    NUIBoolParam ACTION_VERIFY_PATTERN_SIZE;
    NUIBoolParam ACTION_VERIFY_LENS_SIZE;

    NStringParam RemoteSupportStatusString;
    NIntParam RemoteSupportStatus;

private:
    void CopyFrameDefaults();
    void CopyPatternDefaults();
    std::vector<NListParam*> ObservedDefaults() const;

    NTraceDefaults mDefaults;
    // The verification done flags, kept in "verificationmap.xml".
    VerificationCheckList mVerificationCheckList;
    NTracerStateCatalog mStateCatalog;
};
