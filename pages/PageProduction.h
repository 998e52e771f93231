#pragma once

#include "Pages_types.h"
#include "cycle/NTraceDefaults.h"
#include "params/NBoolParam.h"
#include "params/NStringParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIStringParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NThreadNew.h"
#include "utils/NWLanguage.h"

#include <opencv2/core.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class DynamicButton;
class HmiCycleInterface;
class N2DGraphics;
class NBarcodeReader;
class NConfig;
class NListParam;
class NMachine;
class NMachineParts;
class NSplitView;
class NTracerCycleStatus;
class NUIBoolParam;
class NUxBool;
class NUxDouble;
class NUxInteger;
class NUxString;

namespace NJob {
class NEye;
class NLens;
} // namespace NJob

// The operator's trace page "production": what to trace, the start, both lens
// pictures with their sizes, the combined overlay of both outlines, the job number
// (typed or scanned), protection, edit and store/send. Six buttons change their
// texts, commands and colours with the cycle; each of their properties has a value
// URI of its own, so the page record is published once and never again.
//
// A job number names the job's file: one that could not name a file inside
// "savedJobs/" is refused where it arrives, typed or scanned, and the field says so.
// An abort or a cancel empties the tray only once the cycle has left the state that
// used it.
class PageProduction final : public UxPage, public NUtils::NWLanguage, public NObserver, public NThreadNew {
public:
    static constexpr const char* PAGE_ID = "production";
    static constexpr const char* PREFIX = "amqp://page_production";
    static constexpr const char* RIGHT_PREFIX = "amqp://page_production_right";
    static constexpr const char* LEFT_PREFIX = "amqp://page_production_left";
    static constexpr const char* RIGHT_SIZE_PREFIX = "amqp://page_production_right_abc";
    static constexpr const char* LEFT_SIZE_PREFIX = "amqp://page_production_left_abc";
    static constexpr const char* JOB_NUMBER_LABEL = "Job#";
    static constexpr int PASS_MS = 100;
    // The part of the combined overlay that is shown: x 100 to 899, y 0 to 499.
    static constexpr int CROP_X = 100;
    static constexpr int CROP_WIDTH = 800;
    static constexpr int CROP_HEIGHT = 500;
    static constexpr int BUTTON_COUNT = 6;
    // How long an abort or a cancel waits for the cycle to leave its state.
    static constexpr int64_t CYCLE_STOP_LIMIT_MS = 10000;
    static constexpr int CYCLE_POLL_MS = 25;

    enum CONFIGURATION { NO_CONFIGURATION = -1, FRAME_DEFAULT = 0, PATTERN_DEFAULT = 1, RUNNING = 2, EDIT = 3, SAVE = 4 };

    // What the page uses of the machine. The parts are required; a null preference
    // is one the program does not have (view type: doctor; no auto start).
    struct MachineSide {
        NMachineParts* mParts = nullptr;
        NListParam* mViewType = nullptr;
        NBoolParam* mPromptStartAfterNewJob = nullptr;
        NTraceDefaults mTraceDefaults;

        static MachineSide Of(NMachine* machine);
    };

    // None is owned. The caller resumes the page thread afterwards. Throws the part
    // lookup's error when the carriage or the barcode reader is missing.
    PageProduction(NMachine* machine, NTracerCycleStatus* cycleStatus, HmiCycleInterface* cycleInterface);
    PageProduction(const MachineSide& machine, NTracerCycleStatus* cycleStatus, HmiCycleInterface* cycleInterface);
    PageProduction(const PageProduction&) = delete;
    PageProduction& operator=(const PageProduction&) = delete;
    // Out of line, where the widgets and renderers are complete types; the worker
    // ends the page thread.
    ~PageProduction() override;

    void UpdateObserver(NObservable* source, void* hint) override;
    // Stops a running page thread (waking it from its wait) and starts it anew.
    void Resume();
    // Overlays are encoded at most one per PASS_MS; with none waiting the thread sleeps
    // until one comes in or it is stopped.
    void Execute() override;
    // One pass of the page thread: encodes the overlay when a new one came in since
    // the last pass; true when it did.
    bool EncodeOverlay();

    void ConfigBtnsFrameDefault(bool applyDefaults);
    void ConfigBtnsPatternDefault(bool applyDefaults);
    void ConfigBtnsRunning();
    void ConfigBtnsEdit();
    void ConfigBtnsSave();
    int GetButtonConfiguration() const;

    // The page record as it is published.
    UxPage Record() const { return *this; }
    DynamicButton& GetButton(int number) const { return *mButtons.at(number - 1); }
    std::string GetCommandUri() const;
    NSplitView& GetSplitView() const { return *mSplitView; }
    N2DGraphics& GetRenderer(int eye) const;

    NStringParam mCommand;
    NUIStringParam mJobNumber;
    NUIStringParam mRightSizes;
    NUIStringParam mLeftSizes;
    NUIStringParam mProtectionStatus;
    NBoolParam mDisablePageNavigation;
    NUIButtonParam mEyeButton;
    NStringParam mOverlayImage;

private:
    void CreatePage();
    void CreateImages();
    UxZandorEye Eye(N2DGraphics& renderer, NJob::NLens& lens, NJob::NEye& eye, const std::string& prefix);
    void Configure(int configuration, bool applyDefaults);
    void ApplyConfiguration(int configuration);
    void ConfigureByObject(bool applyDefaults);
    void SetButton(int number, const std::string& text, const std::string& command, bool visible, bool disabled,
                   const std::string& color);
    void HideButton(int number);
    void AnnounceDefaults(NBoolParam* usePrevious, NListParam* defaultFrame);
    bool IsPattern() const;
    bool InState(const char* state) const;
    void UpdateProtectionText();

    void HandleCommand();
    void RunCommand(const std::string& command);
    void SendCommand(int id, const char* line);
    void Abort();
    void Cancel();
    // Waits until the cycle shows it is done with the state: true when it did within
    // the limit, counted on the tick clock from start.
    bool WaitForCycle(int64_t start, const std::function<bool()>& done, const char* what);
    void EmptyTray();
    void Redraw();
    void ShowRecallPage();
    void LensSwitchChanged();
    void OverlayChanged();
    void WakeForStop() override;
    // Once the page thread has ended: the renderers, whose threads notify the page,
    // end before the page leaves what it observes.
    void LetGo();
    // After a pass at lastPass: waits until an overlay waits and PASS_MS have gone by
    // since that pass; false once stopped.
    bool WaitForOverlay(std::chrono::steady_clock::time_point lastPass);
    void SizesChanged();
    void BarcodeChanged();
    void JobNumberChanged();
    void CycleStateChanged();
    // True, with the refusal shown in the job-number field, when the number could not
    // name a job file.
    bool RefuseJobNumber(const std::string& number);
    void ShowJobNumberLabel(const std::string& label);

    NTracerCycleStatus* mStatus;
    HmiCycleInterface* mInterface;
    MachineSide mMachine;
    NUIBoolParam* mLensSwitch = nullptr;
    NBarcodeReader* mBarcodeReader = nullptr;
    NLogSource mLog{"PageProduction"};

    std::atomic<bool> mJobNumberEcho{false};
    std::atomic<bool> mRecall{false};

    // The button configuration, the buttons' parameters, the eye to edit and the
    // protection: the reactions run on the input, cycle, barcode and parts threads,
    // and re-enter on their own thread when they set a parameter they observe.
    mutable std::recursive_mutex mLock;
    int mConfiguration = NO_CONFIGURATION;

    // "CombinedTraceSema": the combined overlay between the split view's thread and
    // the page thread, and whether a new one waits to be encoded.
    std::mutex mOverlayLock;
    std::condition_variable mOverlayWake;
    cv::Mat mCombinedImage;
    bool mOverlayPending = false;
    bool mHalt = false;

    std::unique_ptr<NUxString> mCommandWidget;
    std::unique_ptr<NUxString> mJobNumberWidget;
    std::unique_ptr<NUxString> mRightSizesWidget;
    std::unique_ptr<NUxString> mLeftSizesWidget;
    std::unique_ptr<NUxBool> mNavigationWidget;
    std::unique_ptr<NUxInteger> mEyeWidget;
    std::unique_ptr<NUxDouble> mDblWidget;
    std::array<std::unique_ptr<DynamicButton>, BUTTON_COUNT> mButtons;

    std::unique_ptr<NConfig> mLoadedSettings;
    std::unique_ptr<NConfig> mRendererSettings;
    std::unique_ptr<N2DGraphics> mRightRenderer;
    std::unique_ptr<N2DGraphics> mLeftRenderer;
    std::unique_ptr<NSplitView> mSplitView;
    NWorker mWorker{*this, [this] { LetGo(); }};
};
