/*
 * Builds the production page and keeps it in step with the trace cycle. Changes arrive in
 * UpdateObserver, which passes them on by their source: a button's command goes through RunCommand
 * to the trace options or the cycle, and the cycle's state comes back to choose one of five button
 * configurations. Overlay pictures take another path, as OverlayChanged stores the newest one and
 * the page's own thread crops and encodes it. mLock guards the configuration and the eye choice,
 * mOverlayLock the waiting picture and the halt flag. Renderers are resumed only once the page is
 * complete, and LetGo ends them before it removes the observers.
 */
#include "pages/PageProduction.h"

#include "cycle/NCycleCommand.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleStatus.h"
#include "dcs/NDcsJobFile.h"
#include "hmi/HmiCycleInterface.h"
#include "hmi/N2DGraphics.h"
#include "hmi/NConfig.h"
#include "hmi/NPngText.h"
#include "hmi/NSplitView.h"
#include "hmi/NUxBool.h"
#include "hmi/NUxDouble.h"
#include "hmi/NUxField.h"
#include "hmi/NUxGenerator.h"
#include "hmi/NUxInteger.h"
#include "hmi/NUxString.h"
#include "job/NTray.h"
#include "machine/NMachine.h"
#include "machine/NMachineParts.h"
#include "machine/NOperatorPrompts.h"
#include "machine/NPreferences.h"
#include "pages/DynamicButton.h"
#include "pages/PageProduction_Language.h"
#include "tracer/NAxisPart.h"
#include "tracer/NBarcodeReader.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NThread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

// The keys are looked up by their text throughout the page, so a renamed key has to change at its
// lookups too. NO_MACHINE is used by the constructor's exception.
void PageProduction_Language::DefineText()
{
    SetText("TRACE", "Trace");
    SetText("PROTECT", "Protected");
    SetText("UNPROTECT", "Unprotected");
    SetText("FRAME", "Frame");
    SetText("PATTERN", "Pattern");
    SetText("BACK", "Back");
    SetText("EDIT", "Edit");
    SetText("CANCEL", "Cancel");
    SetText("ABORT", "ABORT");
    SetText("SAVE", "Store/Send");
    SetText("RIGHT", "Right");
    SetText("LEFT", "Left");
    SetText("BOTH", "Both");
    SetText("TRACE_FRAME", "Trace Frame");
    SetText("TRACE_LENS", "Trace Lens/Pattern");
    SetText("NO_MACHINE", "The production page needs the machine's parts.");
}

namespace {

// Every widget group of the page: first column, enabled, visible, no label.
UxWidgetGroup Group()
{
    UxWidgetGroup group;
    group.__set_col(widgetGroupUseCol::FIRST_COL);
    group.__set_groupEnabled(NUxField::Bool(true));
    group.__set_groupLabel(NUxField::String(""));
    group.__set_groupVisible(NUxField::Bool(true));
    group.__set_groupIndex(1);
    group.__set_groupUid("1");
    return group;
}

void Append(UxWidgetGroup& group, UxWidget widget)
{
    // The index is the size after the push, so the first widget of a group gets 1.
    group.widgets.push_back(std::move(widget));
    group.widgets.back().__set_index(static_cast<int16_t>(group.widgets.size()));
}

// The shown part of the overlay: x 100 to 899 and the first 500 rows, cut to what the
// image has; an image no wider than the left margin is shown whole.
cv::Rect CropOf(const cv::Mat& image)
{
    const cv::Rect wanted(PageProduction::CROP_X, 0, PageProduction::CROP_WIDTH, PageProduction::CROP_HEIGHT);
    // An image of 400 by 300 gives x 100 to 399 and 300 rows. At a width of 80 the intersection is
    // empty, and the fallback below returns all 80 columns.
    const cv::Rect within = wanted & cv::Rect(0, 0, image.cols, image.rows);
    if (within.area() > 0) {
        return within;
    }
    return cv::Rect(0, 0, image.cols, std::min(image.rows, PageProduction::CROP_HEIGHT));
}

} // namespace

// Collects plain pointers into the machine, so the machine must outlive the page. What is missing
// stays at its default: without preferences there is no view type, no start prompt and no trace
// defaults, and the users of these pointers have to allow for that.
PageProduction::MachineSide PageProduction::MachineSide::Of(NMachine* machine)
{
    MachineSide side;
    if (machine == nullptr) {
        return side;
    }
    side.mParts = machine->mMachineParts.get();
    if (NPreferences* preferences = machine->mPreferences.get()) {
        side.mViewType = &preferences->mViewType;
        if (preferences->mOperatorPrompts) {
            side.mPromptStartAfterNewJob = &preferences->mOperatorPrompts->mPromptStartAfterNewJob;
        }
        side.mTraceDefaults = NTraceDefaults::Of(preferences);
    }
    return side;
}

PageProduction::PageProduction(NMachine* machine, NTracerCycleStatus* cycleStatus, HmiCycleInterface* cycleInterface)
    : PageProduction(MachineSide::Of(machine), cycleStatus, cycleInterface)
{
}

PageProduction::PageProduction(const MachineSide& machine, NTracerCycleStatus* cycleStatus,
                               HmiCycleInterface* cycleInterface)
    : NUtils::NWLanguage(TracerText::ClassOf<PageProduction_Language>()), NThreadNew("PageProductionThread"),
      mStatus(cycleStatus), mInterface(cycleInterface), mMachine(machine)
{
    // The parts are dereferenced below and again in JobNumberChanged without a test, so
    // construction ends here when MachineSide::Of found none.
    if (mMachine.mParts == nullptr) {
        throw NUtils::NWException(NUtils::NWStringID(&TracerText::ClassOf<PageProduction_Language>(), "NO_MACHINE"));
    }
    // Both lookups throw for a missing part before the page observes anything.
    mLensSwitch = mMachine.mParts->GetCarraige()->mLensSwitch.get();
    mBarcodeReader = mMachine.mParts->GetBarcodeReader();
    CreatePage();
    mJobNumberEcho.store(false);
    mRightRenderer->RequestRedraw();
    mLeftRenderer->RequestRedraw();
    // The lens switch is optional, so code that uses it tests for null first; LensSwitchChanged
    // relies on the test in UpdateObserver.
    if (mLensSwitch != nullptr) {
        mLensSwitch->AddObserver(this);
    }
    mBarcodeReader->mBarcode.AddObserver(this);
    // Last: a renderer writes the lens's size text on its own thread, and the page
    // reacts to it there, so the page has to be whole before they run.
    mRightRenderer->Resume();
    mLeftRenderer->Resume();
}

PageProduction::~PageProduction() = default;

void PageProduction::LetGo()
{
    // The renderers go first because they write the lens sizes from their own threads, which would
    // call back into the page while it is being taken apart. Afterwards GetRenderer and Redraw
    // must not be called, since both dereference them.
    mRightRenderer.reset();
    mLeftRenderer.reset();
    if (mBarcodeReader != nullptr) {
        mBarcodeReader->mBarcode.RemoveObserver(this);
    }
    if (mLensSwitch != nullptr) {
        mLensSwitch->RemoveObserver(this);
    }
    if (mSplitView) {
        mSplitView->EncodedImageData.RemoveObserver(this);
    }
    mStatus->CycleState.RemoveObserver(this);
    // The observers come off the tray that is current now. This matches CreatePage only as long as
    // mCurrentJob stays the same object for the page's life.
    NJob::NTray* tray = mStatus->mCurrentJob;
    tray->RightLens.ABCSize.RemoveObserver(this);
    tray->LeftLens.ABCSize.RemoveObserver(this);
    mJobNumber.RemoveObserver(this);
    mCommand.RemoveObserver(this);
}

// Builds the page from the inside out: parameters, their wrappers, the images, then the records
// that refer to them. Eye dereferences the renderers, so CreateImages has to run before it, and
// the buttons need both the protection text and the command wrapper.
void PageProduction::CreatePage()
{
    __set_id(PAGE_ID);
    NJob::NTray& tray = *mStatus->mCurrentJob;

    mCommand.Init("", "Command");
    mCommandWidget = std::make_unique<NUxString>(&mCommand, PREFIX, NUxInput::Offered());
    // Observed after Init, so nothing that Init does can reach HandleCommand.
    mCommand.AddObserver(this);

    mJobNumber.Init("", "StringJobNumber");
    mJobNumber.SetUILabel(JOB_NUMBER_LABEL);
    mJobNumber.AddObserver(this);
    mEyeButton.SetUILabel(GetTranslatedText("RIGHT").ToString());
    mJobNumberWidget = std::make_unique<NUxString>(&mJobNumber, PREFIX, NUxInput::Offered());

    for (NUIStringParam* sizes : {&mRightSizes, &mLeftSizes}) {
        sizes->Init("", sizes == &mRightSizes ? "UIRightSizes" : "UILeftSizes");
        sizes->SetUILabel("Sizes");
        sizes->SetEnabled(false);
    }
    tray.RightLens.ABCSize.AddObserver(this);
    tray.LeftLens.ABCSize.AddObserver(this);
    mRightSizesWidget = std::make_unique<NUxString>(&mRightSizes, RIGHT_SIZE_PREFIX, NUxInput::OutputOnly());
    mLeftSizesWidget = std::make_unique<NUxString>(&mLeftSizes, LEFT_SIZE_PREFIX, NUxInput::OutputOnly());

    // Navigation starts out disabled and stays so until CycleStateChanged sees a state other than
    // ADJUST.
    mDisablePageNavigation.Init(true, "DisablePageNavigation");
    mNavigationWidget = std::make_unique<NUxBool>(&mDisablePageNavigation, PREFIX, NUxInput::OutputOnly());

    mStatus->CycleState.AddObserver(this);

    mOverlayImage.Init("", "(none)");
    CreateImages();

    UxZandorProductionPage production;
    production.__set_rightEye(Eye(*mRightRenderer, tray.RightLens, tray.Frame.RightEye, RIGHT_PREFIX));
    production.__set_leftEye(Eye(*mLeftRenderer, tray.LeftLens, tray.Frame.LeftEye, LEFT_PREFIX));
    mEyeWidget = std::make_unique<NUxInteger>(&mStatus->mCurrentEye, PREFIX, NUxInput::OutputOnly());
    production.__set_showEyeEnum(mEyeWidget->Record().currentValue);
    UxImage overlay = NUxGenerator::ConvertImage(&mOverlayImage, PREFIX).Record();
    overlay.visible.value = true;
    production.__set_liveFeed(overlay);
    UxDataString jobEntry = mJobNumberWidget->Record();
    // The keypad flag is set on a local copy of the record, so the wrapper's own record is left as
    // it was.
    jobEntry.__set_keyPadEntry(NUxField::Bool(true));
    production.__set_stringJobEntry(jobEntry);
    production.__set_rightSize(mRightSizesWidget->Record());
    production.__set_leftSize(mLeftSizesWidget->Record());
    mDblWidget = std::make_unique<NUxDouble>(&tray.Frame.DBL, PREFIX, NUxInput::Offered());
    production.__set_frameDBL(mDblWidget->Record());

    mProtectionStatus.Init("Protect", "ProtectionStatus");
    // Must come before the first configuration, which copies this text onto the protection button.
    UpdateProtectionText();

    for (int number = 1; number <= BUTTON_COUNT; ++number) {
        const std::string suffix = std::to_string(number);
        // Buttons are numbered from 1 but stored from 0, so "Btn1" sits at index 0.
        // ApplyConfiguration addresses buttons 1 to 6, and BUTTON_COUNT must not fall below that.
        mButtons[number - 1] = std::make_unique<DynamicButton>("Btn" + suffix, std::string(PREFIX) + "_btn" + suffix);
    }
    // False keeps the trace defaults from being announced while the page is still being built.
    ConfigBtnsFrameDefault(false);
    UxWidgetGroup buttons = Group();
    const std::string commandUri = GetCommandUri();
    for (const auto& button : mButtons) {
        // All buttons get the URI of the same command string; what tells them apart is the command
        // text that SetButton gave them.
        Append(buttons, button->ConvertToCommand(commandUri));
    }
    production.__set_rightButtons(buttons);

    UxCustomPage custom;
    custom.__set__ZandorProductionPage(production);
    __set_pageCustom(custom);
}

void PageProduction::CreateImages()
{
    mLoadedSettings = std::make_unique<NConfig>();
    mLoadedSettings->RegisterAndLoad();
    mRendererSettings = std::make_unique<NConfig>();
    // The renderers work on a copy, so setting the view type leaves the loaded settings untouched.
    // Both renderers and the split view get a plain pointer to this copy, which therefore has to
    // outlive them.
    mRendererSettings->CopyValuesFrom(*mLoadedSettings);
    mRendererSettings->SetViewType(mMachine.mViewType);

    NJob::NTray* tray = mStatus->mCurrentJob;
    mRightRenderer = std::make_unique<N2DGraphics>(tray, NTracerCycleStatus::EYE_RIGHT, mRendererSettings.get());
    mLeftRenderer = std::make_unique<N2DGraphics>(tray, NTracerCycleStatus::EYE_LEFT, mRendererSettings.get());
    mRightRenderer->RequestRedraw();
    mLeftRenderer->RequestRedraw();

    // One picture at start: the page watches it from the first, so the overlay and
    // "Image.png" come from the same redraw, not from two of the same job.
    mSplitView = std::make_unique<NSplitView>(tray, mRendererSettings.get());
    mSplitView->EncodedImageData.AddObserver(this);
    mSplitView->RedrawFeatures();
}

UxZandorEye PageProduction::Eye(N2DGraphics& renderer, NJob::NLens& lens, NJob::NEye& eye, const std::string& prefix)
{
    UxZandorEye record;
    record.__set_liveFeed(NUxGenerator::ConvertImage(&renderer.EncodedImageData, prefix).Record());
    UxWidgetGroup sizes = Group();
    NJob::NShape& shape = lens.EdgeShape;
    // Append numbers these 1 to 6 in this order. Five come from the lens's edge shape, while the
    // curve belongs to the frame's eye, so the caller has to pass a lens and an eye of the same
    // side.
    for (NParam* size : std::initializer_list<NParam*>{&shape.A, &shape.B, &shape.BLower, &shape.C, &shape.ED,
                                                       &eye.Curve}) {
        Append(sizes, NUxGenerator::ConvertParamToWidget(size, prefix, NUxInput::Offered()));
    }
    record.__set_eyeSizes(sizes);
    return record;
}

// Needs mCommandWidget, which CreatePage makes before it converts the buttons.
std::string PageProduction::GetCommandUri() const
{
    return mCommandWidget->Record().currentValue.value_URI;
}

N2DGraphics& PageProduction::GetRenderer(int eye) const
{
    // Anything but the left eye gives the right renderer, EYE_BOTH included.
    return eye == NTracerCycleStatus::EYE_LEFT ? *mLeftRenderer : *mRightRenderer;
}

// ---- Button configurations ----

int PageProduction::GetButtonConfiguration() const
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    return mConfiguration;
}

void PageProduction::ConfigBtnsFrameDefault(bool applyDefaults)
{
    Configure(FRAME_DEFAULT, applyDefaults);
}

void PageProduction::ConfigBtnsPatternDefault(bool applyDefaults)
{
    Configure(PATTERN_DEFAULT, applyDefaults);
}

void PageProduction::ConfigBtnsRunning()
{
    Configure(RUNNING, false);
}

void PageProduction::ConfigBtnsEdit()
{
    Configure(EDIT, false);
}

void PageProduction::ConfigBtnsSave()
{
    Configure(SAVE, false);
}

void PageProduction::Configure(int configuration, bool applyDefaults)
{
    // The lock has to be recursive: PROTECT and EDIT_EYE already hold it in RunCommand when they
    // come here, and a plain mutex would block the thread on itself.
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    const NTraceDefaults& defaults = mMachine.mTraceDefaults;
    if (configuration == FRAME_DEFAULT) {
        std::printf("ConfigBtnsFrameDefault()\n");
        // The defaults are announced before ApplyConfiguration runs, because it copies the option
        // labels onto the buttons and would otherwise show the ones from before.
        if (applyDefaults) {
            AnnounceDefaults(defaults.FrameUsePreviousSettings, defaults.FrameDefaultFrame);
        }
    } else if (configuration == PATTERN_DEFAULT) {
        std::printf("ConfigBtnsPatternDefault()\n");
        if (applyDefaults) {
            AnnounceDefaults(defaults.PatternUsePreviousSettings, defaults.PatternDefaultFrame);
        }
    }
    // Remembered so that PROTECT can lay out the same buttons again with the new text.
    mConfiguration = configuration;
    ApplyConfiguration(configuration);
}

// Announces the default without changing it, unless the operator's previous settings are to be
// kept. A missing usePrevious counts as "do not keep", so the default is still announced; a
// missing defaultFrame leaves nothing to do.
void PageProduction::AnnounceDefaults(NBoolParam* usePrevious, NListParam* defaultFrame)
{
    // The cycle status observes the defaults and copies them into the trace options.
    if (defaultFrame == nullptr || (usePrevious != nullptr && usePrevious->GetValue())) {
        return;
    }
    defaultFrame->AnnounceChange();
}

// Copies the current labels into the buttons, so it has to run again after an option, the eye or
// the protection changes. Each case sets or hides all six buttons; one left out would keep its
// look and command from the configuration before. An unknown number changes nothing.
void PageProduction::ApplyConfiguration(int configuration)
{
    NTraceCycleOptions& options = mStatus->mTraceOptions;
    const std::string choice = options.mActiveOptionButton.GetUILabel();
    const std::string protection = mProtectionStatus.GetValue();
    const auto text = [this](const char* key) { return GetTranslatedText(key).ToString(); };
    const NFrameTraceOptions& frame = options.mFrameOptions;
    const NBlankTraceOptions& blank = options.mBlankOptions;
    switch (configuration) {
    case FRAME_DEFAULT:
        SetButton(1, choice, "SCREEN", true, false, DynamicButton::BLUE);
        SetButton(2, frame.mEyeButton.GetUILabel(), "FRAME_EYE", true, false, DynamicButton::WHITE);
        SetButton(3, frame.mFrameTypeButton.GetUILabel(), "FRAME", true, false, DynamicButton::WHITE);
        SetButton(4, protection, "PROTECT", true, false, DynamicButton::WHITE);
        SetButton(5, text("TRACE_FRAME"), "TRACE", true, false, DynamicButton::GREEN);
        HideButton(6);
        break;
    case PATTERN_DEFAULT:
        SetButton(1, choice, "SCREEN", true, false, DynamicButton::BLUE);
        SetButton(2, blank.mEyeButton.GetUILabel(), "BLANK_EYE", true, false, DynamicButton::WHITE);
        SetButton(3, blank.mObjectButton.GetUILabel(), "BLANK_FRAME", true, false, DynamicButton::WHITE);
        SetButton(4, blank.mPatternTypeButton.GetUILabel(), "BLANK_FRAME_TYPE", true, false, DynamicButton::WHITE);
        SetButton(5, protection, "PROTECT", true, false, DynamicButton::WHITE);
        SetButton(6, text("TRACE_LENS"), "TRACE", true, false, DynamicButton::GREEN);
        break;
    // Keeps the layout of the default configuration, with the choices shown but disabled.
    // Protection stays usable, and ABORT takes the place of TRACE: button 5 for a frame, button 6
    // for a pattern.
    case RUNNING:
        SetButton(1, choice, "SCREEN", true, true, DynamicButton::BLUE);
        if (IsPattern()) {
            SetButton(2, blank.mEyeButton.GetUILabel(), "BLANK_EYE", true, true, DynamicButton::WHITE);
            SetButton(3, blank.mObjectButton.GetUILabel(), "BLANK_FRAME", true, true, DynamicButton::WHITE);
            SetButton(4, blank.mPatternTypeButton.GetUILabel(), "BLANK_FRAME_TYPE", true, true, DynamicButton::WHITE);
            SetButton(5, protection, "PROTECT", true, false, DynamicButton::WHITE);
            SetButton(6, text("ABORT"), "ABORT", true, false, DynamicButton::RED);
        } else {
            SetButton(2, frame.mEyeButton.GetUILabel(), "FRAME_EYE", true, true, DynamicButton::WHITE);
            SetButton(3, frame.mFrameTypeButton.GetUILabel(), "FRAME", true, true, DynamicButton::WHITE);
            SetButton(4, protection, "PROTECT", true, false, DynamicButton::WHITE);
            SetButton(5, text("ABORT"), "ABORT", true, false, DynamicButton::RED);
            HideButton(6);
        }
        break;
    case EDIT:
        SetButton(1, text("BACK"), "BACK", true, false, DynamicButton::WHITE);
        SetButton(2, mEyeButton.GetUILabel(), "EDIT_EYE", true, false, DynamicButton::WHITE);
        SetButton(3, text("ABORT"), "ABORT", true, false, DynamicButton::RED);
        HideButton(4);
        HideButton(5);
        HideButton(6);
        break;
    case SAVE:
        SetButton(1, text("SAVE"), "SAVE", true, false, DynamicButton::GREEN);
        SetButton(2, text("EDIT"), "EDIT", true, false, DynamicButton::WHITE);
        SetButton(3, protection, "PROTECT", true, false, DynamicButton::WHITE);
        SetButton(4, text("ABORT"), "ABORT", true, false, DynamicButton::RED);
        HideButton(5);
        HideButton(6);
        break;
    default:
        break;
    }
}

void PageProduction::SetButton(int number, const std::string& text, const std::string& command, bool visible,
                               bool disabled, const std::string& color)
{
    DynamicButton& button = GetButton(number);
    button.mText.SetValue(text);
    button.mCommand.SetValue(command);
    button.mVisible.SetValue(visible);
    button.mDisabled.SetValue(disabled);
    button.mColor.SetValue(color);
}

void PageProduction::HideButton(int number)
{
    // Text and command stay as they were, so a button shown again needs a full SetButton.
    GetButton(number).mVisible.SetValue(false);
}

bool PageProduction::IsPattern() const
{
    // Every id other than FRAME counts as a pattern.
    return mStatus->mTraceOptions.mFrameOrPatternList.GetId() != NTraceCycleOptions::FRAME;
}

bool PageProduction::InState(const char* state) const
{
    return mStatus->CycleState.GetValue() == state;
}

void PageProduction::ConfigureByObject(bool applyDefaults)
{
    if (IsPattern()) {
        ConfigBtnsPatternDefault(applyDefaults);
    } else {
        ConfigBtnsFrameDefault(applyDefaults);
    }
}

void PageProduction::UpdateProtectionText()
{
    // This changes the stored text alone; the button shows it after the next Configure.
    mProtectionStatus.SetValue(
        GetTranslatedText(mStatus->CurrentJobProtection.GetValue() ? "PROTECT" : "UNPROTECT").ToString());
}

// ---- Reactions ----

void PageProduction::UpdateObserver(NObservable* source, void*)
{
    // Sources are told apart by address, and one that matches nothing is ignored. The split view
    // is tested because the first observers are registered before it exists. The barcode reader is
    // not tested, so the constructor has to set it before CreatePage.
    NJob::NTray& tray = *mStatus->mCurrentJob;
    if (source == &mCommand) {
        HandleCommand();
    } else if (mLensSwitch != nullptr && source == mLensSwitch) {
        LensSwitchChanged();
    } else if (mSplitView && source == &mSplitView->EncodedImageData) {
        OverlayChanged();
    } else if (source == &tray.RightLens.ABCSize || source == &tray.LeftLens.ABCSize) {
        SizesChanged();
    } else if (source == &mBarcodeReader->mBarcode) {
        BarcodeChanged();
    } else if (source == &mJobNumber) {
        JobNumberChanged();
    } else if (source == &mStatus->CycleState) {
        CycleStateChanged();
    }
}

void PageProduction::HandleCommand()
{
    const std::string command = mCommand.GetValue();
    // Clearing the command at the end changes a value the page itself observes, and this test ends
    // that second round.
    if (command.empty()) {
        return;
    }
    std::printf("Handle Command %s\n", command.c_str());
    RunCommand(command);
    // Cleared after the command has run, so during an ABORT that waits for the cycle the field
    // still holds "ABORT".
    mCommand.SetValue("");
}

// The texts compared here are the ones ApplyConfiguration puts on the buttons, so the two must
// change together. SCREEN, EDIT, BACK and CANCEL are tied to a cycle state and do nothing outside
// it. TRACE, SAVE and ABORT go to the cycle without a state test, and an unknown command is
// dropped.
void PageProduction::RunCommand(const std::string& command)
{
    NTraceCycleOptions& options = mStatus->mTraceOptions;
    if (command == "SCREEN") {
        if (InState("READY")) {
            options.mFrameOrPatternList.MoveToNext();
            // The list has moved already, so this configures for the new object, with its own
            // defaults.
            ConfigureByObject(true);
        }
    } else if (command == "FRAME_EYE") {
        options.mFrameOptions.mEyeList.MoveToNext();
        // False matters here: announcing the default could overwrite the choice just made. The
        // other option buttons below do the same.
        ConfigBtnsFrameDefault(false);
    } else if (command == "FRAME") {
        options.mFrameOptions.mFrameTypeList.MoveToNext();
        ConfigBtnsFrameDefault(false);
    } else if (command == "BLANK_EYE") {
        options.mBlankOptions.mEyeList.MoveToNext();
        ConfigBtnsPatternDefault(false);
    } else if (command == "BLANK_FRAME") {
        options.mBlankOptions.mObjectList.MoveToNext();
        ConfigBtnsPatternDefault(false);
    } else if (command == "BLANK_FRAME_TYPE") {
        options.mBlankOptions.mPatternTypeList.MoveToNext();
        ConfigBtnsPatternDefault(false);
    } else if (command == "PROTECT") {
        // Held over the toggle, the text and the new layout, so that another thread cannot change
        // the configuration between them.
        const std::lock_guard<std::recursive_mutex> hold(mLock);
        NUIBoolParam& protection = mStatus->CurrentJobProtection;
        protection.SetValue(!protection.GetValue());
        UpdateProtectionText();
        if (mConfiguration != NO_CONFIGURATION) {
            Configure(mConfiguration, false);
        }
    } else if (command == "EDIT") {
        if (InState("FINALIZE")) {
            // The buttons change before the command goes out. When the cycle then reports ADJUST,
            // CycleStateChanged applies the same configuration again; BACK and FINALIZE work the
            // same way with the save buttons.
            ConfigBtnsEdit();
            SendCommand(NCycleCommand::EDIT_PROCESS, "Send Edit Command ");
        }
    } else if (command == "BACK") {
        if (InState("ADJUST")) {
            ConfigBtnsSave();
            SendCommand(NCycleCommand::FINISH_EDIT, "Send Back Command ");
        }
    } else if (command == "EDIT_EYE") {
        const std::lock_guard<std::recursive_mutex> hold(mLock);
        NIntParam& eye = mStatus->mCurrentEye;
        const int now = eye.GetValue();
        // The order is right, left, both, then right again, and an unexpected value also leads to
        // right. From EYE_LEFT, for example, next is EYE_BOTH and the label becomes "Both".
        const int next = now == NTracerCycleStatus::EYE_RIGHT  ? NTracerCycleStatus::EYE_LEFT
                         : now == NTracerCycleStatus::EYE_LEFT ? NTracerCycleStatus::EYE_BOTH
                                                               : NTracerCycleStatus::EYE_RIGHT;
        eye.SetValue(next);
        mEyeButton.SetUILabel(GetTranslatedText(next == NTracerCycleStatus::EYE_LEFT   ? "LEFT"
                                                : next == NTracerCycleStatus::EYE_BOTH ? "BOTH"
                                                                                       : "RIGHT")
                                  .ToString());
        // The button holds a copy of the label, so the edit layout has to be applied again.
        ConfigBtnsEdit();
    } else if (command == "TRACE") {
        SendCommand(NCycleCommand::START_PROCESS, "Send Start Command ");
    } else if (command == "SAVE") {
        SendCommand(NCycleCommand::SAVE_PROCESS, "Send Save Command ");
    } else if (command == "ABORT") {
        Abort();
    } else if (command == "CANCEL") {
        if (InState("ADJUST")) {
            Cancel();
        }
    }
}

void PageProduction::SendCommand(int id, const char* line)
{
    // A null line sends the command without a trace line, as the job download does.
    if (line != nullptr) {
        std::printf("%s\n", line);
    }
    mInterface->GetCycle()->SendCommand(id, true);
}

void PageProduction::Abort()
{
    std::printf("Stop Cycle Immediately \n");
    // The limit counts from the stop request: whoever sees the request sees the clock
    // already read.
    const int64_t start = NThread::GetTickMs();
    mInterface->GetCycle()->Stop();
    // The state that ran may still be writing the job: the tray is emptied only once
    // the cycle has taken the stop (it lowers the request when it has).
    if (!WaitForCycle(start, [this] { return !mStatus->IsStopRequested(); }, "ABORT")) {
        return;
    }
    EmptyTray();
    ShowRecallPage();
    Redraw();
    // This comes back as JobNumberChanged, which returns on an empty number, so clearing the field
    // starts no job.
    mJobNumber.SetValue("");
}

// Unlike Abort, this asks through a cycle command and takes leaving ADJUST as the answer. The
// caller has to make sure the state is ADJUST, or the wait would succeed at once and the tray
// would be emptied without the cycle having reacted.
void PageProduction::Cancel()
{
    const int64_t start = NThread::GetTickMs();
    SendCommand(NCycleCommand::STOP_PROCESS, "Send Stop Command ");
    if (!WaitForCycle(start, [this] { return !InState("ADJUST"); }, "CANCEL")) {
        return;
    }
    ShowRecallPage();
    EmptyTray();
    Redraw();
    mJobNumber.SetValue("");
}

// Blocks the calling thread and polls until done holds; false means the limit passed or the page's
// thread was told to stop, and the callers then leave the job alone. Do not call it with mLock
// held: a state change runs CycleStateChanged, which needs that lock for the buttons, so the cycle
// could be kept from moving on until the limit.
bool PageProduction::WaitForCycle(int64_t start, const std::function<bool()>& done, const char* what)
{
    while (!done()) {
        if (NThread::GetTickMs() - start >= CYCLE_STOP_LIMIT_MS || mStop.load()) {
            NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1,
                      "%s: the cycle did not leave its state, the job is kept", what);
            std::printf("%s: the cycle did not leave its state, the job is kept\n", what);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(CYCLE_POLL_MS));
    }
    return true;
}

void PageProduction::EmptyTray()
{
    NJob::NTray& tray = *mStatus->mCurrentJob;
    // The flag is lowered before the data goes, so that whoever goes by it does not read a job
    // that is being cleared.
    tray.JobDataReady.SetValue(false);
    tray.ClearData(false);
    {
        // The eye and its label change together under the lock. It is released before the buttons
        // are configured, which takes it again by itself.
        const std::lock_guard<std::recursive_mutex> hold(mLock);
        mStatus->mCurrentEye.SetValue(NTracerCycleStatus::EYE_RIGHT);
        mEyeButton.SetUILabel(GetTranslatedText("RIGHT").ToString());
    }
    ConfigureByObject(false);
}

void PageProduction::Redraw()
{
    std::printf("request right & left redraw\n");
    mRightRenderer->RequestRedraw();
    mLeftRenderer->RequestRedraw();
    mSplitView->RedrawFeatures();
}

void PageProduction::ShowRecallPage()
{
    // RECALL_JOB raises this flag and TRACE lowers it, so the page changes only when the job was
    // recalled and not traced since.
    if (mRecall.load()) {
        mInterface->SetCurrentPage("cyclepreferences");
    }
}

void PageProduction::LensSwitchChanged()
{
    // In other states the buttons belong to a running trace, an edit or a finished job, and the
    // default layout would replace them.
    if (!InState("READY")) {
        return;
    }
    std::printf("Lens Switch Changed, toggle active option \n");
    NUIListParam& object = mStatus->mTraceOptions.mFrameOrPatternList;
    if (mLensSwitch->GetValue()) {
        object.GoToID(NTraceCycleOptions::PATTERN);
        ConfigBtnsPatternDefault(false);
    } else {
        object.GoToID(NTraceCycleOptions::FRAME);
        ConfigBtnsFrameDefault(false);
    }
}

void PageProduction::OverlayChanged()
{
    std::printf("Update Combined Overlay image \n");
    // The split view hands out a deep copy.
    cv::Mat image = mSplitView->GetOutputImage();
    const std::lock_guard<std::mutex> hold(mOverlayLock);
    // The newest picture replaces one not yet encoded. If three overlays arrive before the page's
    // thread gets to them, the third alone is encoded.
    mCombinedImage = std::move(image);
    mOverlayPending = true;
    mOverlayWake.notify_all();
}

bool PageProduction::EncodeOverlay()
{
    cv::Mat crop;
    {
        const std::lock_guard<std::mutex> hold(mOverlayLock);
        if (mCombinedImage.empty() || !mOverlayPending) {
            return false;
        }
        // Taken, not copied: the page holds no picture of its own between overlays.
        const cv::Mat combined = std::move(mCombinedImage);
        // The explicit reset makes the empty test certain, both here and in WaitForOverlay.
        mCombinedImage = cv::Mat();
        // The crop is a view of the same pixels, not a copy. cv::Mat counts its references, so the
        // pixels outlive the local image.
        crop = combined(CropOf(combined));
        // Lowered with the take: an overlay that comes in while this one is encoded
        // raises it again for the next pass.
        mOverlayPending = false;
    }
    // Encoded outside the lock, so OverlayChanged need not wait for it. If the encoder throws,
    // this picture is already taken and is not tried again; the next overlay starts afresh.
    mOverlayImage.SetValue(NPngText::Encode(crop));
    return true;
}

void PageProduction::WakeForStop()
{
    {
        const std::lock_guard<std::mutex> hold(mOverlayLock);
        // Set under the lock: otherwise the thread could test the flag, miss the change and fall
        // asleep after the notification had passed.
        mHalt = true;
    }
    mOverlayWake.notify_all();
}

void PageProduction::Resume()
{
    // The old thread has to end before mHalt is lowered, or it might miss its order to stop. A
    // flag left raised would make the new thread's first WaitForOverlay return false and end it.
    Stop();
    {
        const std::lock_guard<std::mutex> hold(mOverlayLock);
        mHalt = false;
    }
    NThreadNew::Resume();
}

bool PageProduction::WaitForOverlay(std::chrono::steady_clock::time_point lastPass)
{
    std::unique_lock<std::mutex> hold(mOverlayLock);
    // The same test as EncodeOverlay's, so that an overlay it cannot take wakes no one.
    mOverlayWake.wait(hold, [this] { return mHalt || (mOverlayPending && !mCombinedImage.empty()); });
    // The second wait spaces the passes at least PASS_MS apart and is cut short by a halt alone.
    // An overlay that comes later than that passes straight through. The lock is free while
    // waiting, so a newer picture can still replace the one in hand.
    mOverlayWake.wait_until(hold, lastPass + std::chrono::milliseconds(PASS_MS), [this] { return mHalt; });
    return !mHalt;
}

// Encodes before it waits, so a picture stored before the thread started is shown without another
// notification. A failure is logged and the loop goes on, which leaves later overlays unaffected.
void PageProduction::Execute()
{
    while (!mStop.load()) {
        try {
            EncodeOverlay();
        } catch (const NUtils::NWException& caught) {
            NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Overlay not encoded: %s", caught.ToString().c_str());
        } catch (const std::exception& caught) {
            NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Overlay not encoded: %s", caught.what());
        }
        // The time is read after encoding, so the pause counts from the end of a pass, however
        // long that pass took.
        if (!WaitForOverlay(std::chrono::steady_clock::now())) {
            return;
        }
    }
}

void PageProduction::SizesChanged()
{
    NJob::NTray& tray = *mStatus->mCurrentJob;
    // In the patient view the sides are swapped: the right lens's size goes to the left field and
    // the left lens's to the right. Without a view type nothing is swapped. Both fields are
    // written whichever lens changed.
    const bool patient = mMachine.mViewType != nullptr && mMachine.mViewType->GetId() == NPreferences::VIEW_PATIENT;
    NUIStringParam& right = patient ? mLeftSizes : mRightSizes;
    NUIStringParam& left = patient ? mRightSizes : mLeftSizes;
    right.SetValue(tray.RightLens.ABCSize.GetValue());
    left.SetValue(tray.LeftLens.ABCSize.GetValue());
}

void PageProduction::BarcodeChanged()
{
    const std::string scanned = mBarcodeReader->mBarcode.GetValue();
    // A code that cannot name a job file never reaches the field.
    if (!scanned.empty() && RefuseJobNumber(scanned)) {
        return;
    }
    // The same code scanned twice has to reach JobNumberChanged both times, and setting an equal
    // text is no change; so it is announced by hand. An empty code skips the check above and
    // simply empties the field.
    if (mJobNumber.GetValue() == scanned) {
        mJobNumber.AnnounceChange();
    } else {
        mJobNumber.SetValue(scanned);
    }
}

namespace {

// Set while the page changes the job-number field's label on this thread: the label's
// announcement is no new number.
thread_local const PageProduction* tLabelWriter = nullptr;

} // namespace

void PageProduction::ShowJobNumberLabel(const std::string& label)
{
    // Kept per thread, so a real number that arrives on another thread during the label change is
    // still handled. Holding the page rather than a plain flag keeps other pages' numbers out of
    // it too.
    tLabelWriter = this;
    mJobNumber.SetUILabel(label);
    tLabelWriter = nullptr;
}

// Returns true for a refused number and shows the reason as the field's label. The label stays
// until a later number is accepted, which brings the normal one back.
bool PageProduction::RefuseJobNumber(const std::string& number)
{
    try {
        NDcsJobFile::CheckJobNumber(number);
    } catch (const NUtils::NWException& refusal) {
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Job number refused: %s", refusal.ToString().c_str());
        std::printf("Job number refused\n");
        ShowJobNumberLabel(refusal.GetStringTranslatedForUI());
        return true;
    }
    ShowJobNumberLabel(JOB_NUMBER_LABEL);
    return false;
}

void PageProduction::JobNumberChanged()
{
    if (tLabelWriter == this) {
        return;
    }
    // Reads and lowers the flag in one step, so one echo is skipped and no more. It stands before
    // the test for empty: an echoed empty number would otherwise leave the flag raised and swallow
    // the next real one.
    if (mJobNumberEcho.exchange(false)) {
        return;
    }
    const std::string number = mJobNumber.GetValue();
    // Returning before the check also keeps the refusal text: clearing a refused number leads back
    // here, and an accepted check would reset the label.
    if (number.empty()) {
        return;
    }
    if (RefuseJobNumber(number)) {
        mJobNumber.SetValue("");
        return;
    }
    NJob::NTray& tray = *mStatus->mCurrentJob;
    // The download is sent in simulation mode alone; otherwise the number just goes to the tray.
    // With the start prompt also set, the order is download, tray number, then start.
    if (mMachine.mParts->mSimulationMode.GetValue()) {
        // The download reads the number from whichever record the cycle takes the
        // command from, so both carry it.
        NTracerCycle* cycle = mInterface->GetCycle();
        cycle->GetCommand().stringParameterA.SetValue(number);
        cycle->GetTracerCommand().stringParameterA.SetValue(number);
        SendCommand(NCycleCommand::DOWNLOAD_JOB, nullptr);
    }
    tray.Number.SetValue(number);
    if (mMachine.mPromptStartAfterNewJob != nullptr && mMachine.mPromptStartAfterNewJob->GetValue()) {
        SendCommand(NCycleCommand::START_PROCESS, "Send Start Command ");
    }
}

void PageProduction::CycleStateChanged()
{
    // Read once, so that the blocks below judge the same state even if the cycle moves on
    // meanwhile.
    const std::string state = mStatus->CycleState.GetValue();
    if (state == "TRACE") {
        ConfigBtnsRunning();
    }
    if (state != "ADJUST") {
        mDisablePageNavigation.SetValue(false);
        std::printf("enable page nav\n");
        if (state == "READY") {
            // The value may have been false already, in which case setting it tells no one; READY
            // therefore announces it in any case.
            mDisablePageNavigation.AnnounceChange();
            if (mLensSwitch != nullptr && mLensSwitch->GetValue()) {
                ConfigBtnsPatternDefault(false);
            } else {
                ConfigBtnsFrameDefault(false);
            }
        }
    } else {
        mDisablePageNavigation.SetValue(true);
        std::printf("Disable page nav\n");
    }
    if (state == "CLEAR") {
        Redraw();
        mJobNumber.SetValue("");
        // CLEAR leaves the recall flag as it is, so a recalled job still leads back to the
        // preferences page.
        ShowRecallPage();
    }
    std::printf("PageProduction::CycleState = %s\n", state.c_str());
    if (state == "TRACE") {
        mRecall.store(false);
    } else if (state == "RECALL_JOB") {
        mRecall.store(true);
    }
    if (state == "FINALIZE") {
        ConfigBtnsSave();
    }
    if (state == "ADJUST") {
        ConfigBtnsEdit();
        NJob::NTray& tray = *mStatus->mCurrentJob;
        const std::string number = tray.Number.GetValue();
        // The flag is raised only when the texts differ. With equal texts no echo would come to
        // lower it, and the next number entered would be ignored. Without the flag, the job being
        // edited would be treated as newly entered and might be downloaded or started again.
        if (number != mJobNumber.GetValue()) {
            mJobNumberEcho.store(true);
            mJobNumber.SetValue(number);
        }
    }
    if (state == "READY") {
        // Runs after the layout chosen by the lens switch above, so the selected object and its
        // defaults decide which buttons remain.
        ConfigureByObject(true);
    }
}
