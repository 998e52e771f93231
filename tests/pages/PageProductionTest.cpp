/*
 * Tests the production page on simulated machine parts and a cycle that does not run by itself.
 * Operator commands, cycle states, the lens switch and scanned codes go in as parameter changes;
 * the tests read back the button configuration, the command left for the cycle, the job's tray
 * data and the values sent out. Build() makes the page only after a test has set its starting
 * conditions, and waits for both eye renderers. Abort and cancel block until the cycle reacts, so
 * those tests press on a second thread and play the cycle's part themselves. Helpers decode the
 * published overlay to learn its size.
 */
#include "pages/PageProduction.h"

#include "cycle/NCycleCommand.h"
#include "hmi/HmiToParamBroker.h"
#include "hmi/N2DGraphics.h"
#include "hmi/NSplitView.h"
#include "job/NTray.h"
#include "machine/NMachineParts.h"
#include "machine/NScheduler.h"
#include "pages/DynamicButton.h"
#include "params/NUIListParam.h"
#include "tests/pages/PageTestSupport.h"
#include "tracer/NAxisPart.h"
#include "tracer/NBarcodeReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <lodepng.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Expected as the address of all six buttons: they share one command parameter, and the text each
// of them sends tells them apart.
const std::string COMMAND = "amqp://page_production_Command_Value";

// The bytes of standard Base64 text.
std::vector<unsigned char> FromBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    // Collects six bits for each character; bits counts those not yet given out. "TWFu" has the
    // values 19, 22, 5 and 46: after the second there are 12 bits, so 1238 >> 4 gives 77, and the
    // rest gives 97 and 110, the bytes of "Man".
    uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const size_t at = alphabet.find(c);
        if (at == std::string::npos) {
            // Passes over the padding sign and line breaks. "TQ==" thus yields 12 bits, one byte,
            // and the four bits left over are dropped.
            continue;
        }
        // Bits already given out move up and finally fall off the top of the unsigned value, so
        // the buffer needs no clearing in a long text.
        buffer = (buffer << 6) | static_cast<uint32_t>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The mask removes the older bits that still stand above the byte wanted now.
            bytes.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

// Width and height of the PNG in a "png64." text; nothing when it is none.
std::optional<std::pair<unsigned, unsigned>> PictureSize(const std::string& text)
{
    const std::string prefix = "png64.";
    // A text shorter than the prefix compares unequal, so an empty parameter ends here and substr
    // below never starts past the end.
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    // Any error code of the decoder counts as no picture, including the one for empty data. The
    // pixels are not looked at, only the size.
    if (lodepng::decode(pixels, width, height, FromBase64(text.substr(prefix.size()))) != 0) {
        return std::nullopt;
    }
    return std::make_pair(width, height);
}

// The production page on the simulated machine parts, the headless cycle (not
// started: the test takes each posted command itself) and the recorded output.
class ProductionPageTest : public ::testing::Test {
protected:
    ProductionPageTest()
    {
        rig.Build(nullptr);
        // No input-event devices: the barcode reader finds nothing and waits.
        rig.hmi.mRunner->SetOutput({"ls", "/dev/input"}, "");
        // The parts keep working with the scheduler given here, which is declared before them and
        // so outlives them.
        parts = std::make_unique<NMachineParts>(&scheduler);
        parts->mSimulationMode.SetValue(false);
        parts->CreateParts();
        // The ids matter, not the texts: 1 shows each lens on its own side, and
        // SizesFollowTheViewType selects 2 to swap them.
        viewType.AddItem("Doctor", "Doctor", 1);
        viewType.AddItem("Patient", "Patient", 2);
        viewType.GoToID(1);
        prompt.Init(false, "PromptStartAfterNewJob");
        usePrevious.Init(false, "UsePreviousSettings");
        defaultFrame.AddItem("Plastic", "Plastic", 2);
        // The page gets pointers to objects the fixture owns. Tests change these objects later to
        // steer the page, and they must exist as long as the page does.
        side.mParts = parts.get();
        side.mViewType = &viewType;
        side.mPromptStartAfterNewJob = &prompt;
        side.mTraceDefaults.FrameUsePreviousSettings = &usePrevious;
        side.mTraceDefaults.FrameDefaultFrame = &defaultFrame;
    }
    ~ProductionPageTest() override
    {
        // Stops the input before the page goes; the page in turn goes before the parts, lists and
        // cycle it points to.
        rig.EndInput();
        page.reset();
    }

    void Build()
    {
        // Not done in the constructor of the fixture, so that a test can first set what the page
        // reads while it is built, such as the job's protection or the simulation mode.
        page = std::make_unique<PageProduction>(side, rig.cycle.mStatus, rig.interface.get());
        // The renderers' first pictures, which also write the lenses' size texts.
        ASSERT_TRUE(HmiTest::WaitUntil([this] {
            // Both eyes must be finished: no redraw pending and a picture encoded. A renderer
            // still at work could otherwise write its texts in the middle of a test.
            for (int eye : {N2DGraphics::RIGHT_EYE, N2DGraphics::LEFT_EYE}) {
                N2DGraphics& renderer = page->GetRenderer(eye);
                if (renderer.IsRedrawPending() || renderer.EncodedImageData.GetValue().empty()) {
                    return false;
                }
            }
            return true;
        }));
    }
    NTracerCycleStatus& Status() { return *rig.cycle.mStatus; }
    NJob::NTray& Tray() { return rig.cycle.mTray; }
    NCycleCommand& Command() { return rig.cycle.mCycle->GetCommand(); }
    // The command the page posted, taken as the cycle would take it; -1 for none.
    int TakeCommand()
    {
        // The check comes first because the id alone does not tell whether a command is waiting;
        // -1 lets a test state "nothing was sent" as an expected value.
        if (!Command().IsWaiting()) {
            return -1;
        }
        const int id = Command().commandId.GetValue();
        // Empties the slot, so that the next call reports only what was posted after this one.
        Command().Take();
        return id;
    }
    // Sets the parameter directly, not through the input queue: the page handles it on the calling
    // thread and the result can be checked as soon as this returns.
    void Press(const std::string& command) { page->mCommand.SetValue(command); }
    void EnterState(const std::string& state) { Status().CycleState.SetValue(state); }
    NUIBoolParam& LensSwitch() { return *parts->GetCarraige()->mLensSwitch; }

    PageTest::PageRig rig;
    NScheduler scheduler;
    // Declared after the scheduler, so it is destroyed before it.
    std::unique_ptr<NMachineParts> parts;
    NUIListParam viewType;
    NUIBoolParam prompt;
    NUIBoolParam usePrevious;
    NUIListParam defaultFrame;
    PageProduction::MachineSide side;
    std::unique_ptr<PageProduction> page;
};

// What one button shows; an unset property is one the configuration leaves alone.
struct Shown {
    // An empty optional is not "no text" but "not written": ExpectButtons then looks for the mark
    // that Mark() left.
    std::optional<std::string> text;
    std::optional<std::string> command;
    // Not optional, because each configuration decides the visibility of all six buttons, the
    // hidden ones included.
    bool visible;
    std::optional<bool> disabled;
    std::optional<std::string> color;
};

// A text no configuration uses, so finding it again proves that the property was left alone.
const std::string UNTOUCHED = "untouched";

// Marks every property, so that what a configuration does not write stays marked.
void Mark(PageProduction& page)
{
    // Buttons are numbered from 1, as in their addresses.
    for (int number = 1; number <= PageProduction::BUTTON_COUNT; ++number) {
        DynamicButton& button = page.GetButton(number);
        button.mText.SetValue(UNTOUCHED);
        button.mCommand.SetValue(UNTOUCHED);
        // Marked visible, so that a button expected to be hidden must really have been hidden by
        // the configuration.
        button.mVisible.SetValue(true);
        button.mDisabled.SetValue(true);
        button.mColor.SetValue(UNTOUCHED);
    }
}

void ExpectButtons(PageProduction& page, const std::vector<Shown>& expected)
{
    // Stops before the loop when a row is too short, as expected[number - 1] has no range check of
    // its own.
    ASSERT_EQ(expected.size(), static_cast<size_t>(PageProduction::BUTTON_COUNT));
    for (int number = 1; number <= PageProduction::BUTTON_COUNT; ++number) {
        SCOPED_TRACE("Btn" + std::to_string(number));
        const Shown& shown = expected[number - 1];
        DynamicButton& button = page.GetButton(number);
        EXPECT_EQ(button.mVisible.GetValue(), shown.visible);
        EXPECT_EQ(button.mText.GetValue(), shown.text.value_or(UNTOUCHED));
        EXPECT_EQ(button.mCommand.GetValue(), shown.command.value_or(UNTOUCHED));
        EXPECT_EQ(button.mDisabled.GetValue(), shown.disabled.value_or(true));
        EXPECT_EQ(button.mColor.GetValue(), shown.color.value_or(UNTOUCHED));
    }
}

TEST_F(ProductionPageTest, RecordCarriesEveryFieldUnderItsUri)
{
    Build();
    const UxPage record = page->Record();
    EXPECT_EQ(record.id, "production");
    // The set marks come first: reading a union member or custom part that was never set would
    // only show default values.
    ASSERT_TRUE(record.__isset.pageCustom);
    ASSERT_TRUE(record.pageCustom.__isset._ZandorProductionPage);
    const UxZandorProductionPage& production = record.pageCustom._ZandorProductionPage;

    EXPECT_EQ(production.stringJobEntry.currentValue.value_URI, "amqp://page_production_StringJobNumber_Value");
    EXPECT_EQ(production.stringJobEntry.label.value, "Job#");
    EXPECT_TRUE(production.stringJobEntry.keyPadEntry.value);
    EXPECT_EQ(production.frameDBL.currentValue.value_URI, "amqp://page_production_DBL_Value");
    EXPECT_EQ(production.showEyeEnum.value, 82);
    EXPECT_EQ(production.showEyeEnum.value_URI, "amqp://page_production_(none)_Value");
    EXPECT_EQ(production.liveFeed.image_data.value_URI, "amqp://page_production_(none)_ImageString");
    EXPECT_TRUE(production.liveFeed.visible.value);
    EXPECT_EQ(production.rightSize.currentValue.value_URI, "amqp://page_production_right_abc_UIRightSizes_Value");
    EXPECT_EQ(production.leftSize.currentValue.value_URI, "amqp://page_production_left_abc_UILeftSizes_Value");
    EXPECT_EQ(production.rightSize.label.value, "Sizes");

    const std::pair<const UxZandorEye*, std::string> eyes[] = {{&production.rightEye, "amqp://page_production_right"},
                                                               {&production.leftEye, "amqp://page_production_left"}};
    for (const auto& [eye, prefix] : eyes) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(eye->liveFeed.image_data.value_URI, prefix + "_EncodedImageData_ImageString");
        // The order is part of the layout: position 0 must carry index 1, and its address must end
        // in the name at the same place.
        const std::vector<std::string> names = {"A", "B", "BLower", "C", "ED", "Curve"};
        ASSERT_EQ(eye->eyeSizes.widgets.size(), names.size());
        EXPECT_EQ(eye->eyeSizes.groupUid, "1");
        EXPECT_EQ(eye->eyeSizes.col, widgetGroupUseCol::FIRST_COL);
        for (size_t at = 0; at < names.size(); ++at) {
            const UxWidget& widget = eye->eyeSizes.widgets[at];
            EXPECT_EQ(widget.index, static_cast<int16_t>(at + 1));
            EXPECT_EQ(widget.doubleWidget.currentValue.value_URI, prefix + "_" + names[at] + "_Value");
        }
    }

    const UxWidgetGroup& buttons = production.rightButtons;
    ASSERT_EQ(buttons.widgets.size(), 6u);
    for (size_t at = 0; at < buttons.widgets.size(); ++at) {
        const std::string prefix = "amqp://page_production_btn" + std::to_string(at + 1);
        SCOPED_TRACE(prefix);
        const UxCommand& button = buttons.widgets[at].actionWidget;
        EXPECT_EQ(buttons.widgets[at].index, static_cast<int16_t>(at + 1));
        EXPECT_EQ(button.commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(button.value_URI, COMMAND);
        EXPECT_EQ(button.label.value_URI, prefix + "_" + prefix + "Text_Value");
        EXPECT_EQ(button.valueData.value_URI, prefix + "_" + prefix + "Cmd_Value");
        EXPECT_EQ(button.visible.value_URI, prefix + "_" + prefix + "Visible_Value");
        EXPECT_EQ(button.disable.value_URI, prefix + "_" + prefix + "Disabled_Value");
        EXPECT_EQ(button.bgColor.value_URI, prefix + "_" + prefix + "Color_Value");
    }
    // The first record shows the frame default.
    EXPECT_EQ(buttons.widgets[0].actionWidget.label.value, "Frame / Lens");
    EXPECT_EQ(buttons.widgets[0].actionWidget.bgColor.value, "bg-blue-500");
    EXPECT_EQ(buttons.widgets[3].actionWidget.label.value, "Unprotected");
    EXPECT_EQ(buttons.widgets[4].actionWidget.label.value, "Trace Frame");
    EXPECT_EQ(buttons.widgets[4].actionWidget.valueData.value, "TRACE");
    EXPECT_EQ(buttons.widgets[4].actionWidget.bgColor.value, "bg-green-500");
    // A frame has only two option buttons, so the default needs five places and hides the sixth.
    EXPECT_FALSE(buttons.widgets[5].actionWidget.visible.value);
    EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::FRAME_DEFAULT);

    // Every required field is set: the record writes.
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    // Writes into memory. Thrift checks required fields on writing, which comparing single fields
    // would not show.
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    EXPECT_NO_THROW(record.write(&protocol));
}

TEST_F(ProductionPageTest, AProtectedJobShowsProtectedOnTheFirstRecord)
{
    // Set before the page exists, so the label must come from reading the status during
    // construction, not from a later change.
    Status().CurrentJobProtection.SetValue(true);
    Build();
    const UxZandorProductionPage& production = page->Record().pageCustom._ZandorProductionPage;
    EXPECT_EQ(production.rightButtons.widgets[3].actionWidget.label.value, "Protected");
}

TEST_F(ProductionPageTest, EachConfigurationWritesItsButtons)
{
    Build();
    NTraceCycleOptions& options = Status().mTraceOptions;
    // The expected labels are taken from the options themselves, so the table checks which label
    // goes to which button and not the wording of the lists.
    const std::string choice = options.mActiveOptionButton.GetUILabel();
    const std::string frameEye = options.mFrameOptions.mEyeButton.GetUILabel();
    const std::string frameType = options.mFrameOptions.mFrameTypeButton.GetUILabel();
    const std::string blankEye = options.mBlankOptions.mEyeButton.GetUILabel();
    const std::string blankObject = options.mBlankOptions.mObjectButton.GetUILabel();
    const std::string blankType = options.mBlankOptions.mPatternTypeButton.GetUILabel();
    const std::string white = "bg-white";
    const std::string red = "bg-red-500";
    const std::string green = "bg-green-500";
    const std::string blue = "bg-blue-500";
    const std::string protection = "Unprotected";
    // For a hidden button only the visibility is written; its old text, command and color remain
    // and do no harm while it is not shown.
    const Shown hidden{std::nullopt, std::nullopt, false, std::nullopt, std::nullopt};

    // The argument false leaves the trace defaults alone. A lambda is needed here because the
    // table calls each entry with the page only.
    const auto frameDefault = [](PageProduction& p) { p.ConfigBtnsFrameDefault(false); };
    const auto patternDefault = [](PageProduction& p) { p.ConfigBtnsPatternDefault(false); };
    struct Table {
        const char* name;
        int object;
        // Holds a lambda or a pointer to a member function; std::function calls the latter on the
        // page it is given.
        std::function<void(PageProduction&)> apply;
        int configuration;
        std::vector<Shown> buttons;
    };
    // A pattern has three option buttons, a frame two. PROTECT therefore stands fourth for a frame
    // and fifth for a pattern, and the last used button moves from fifth to sixth. While running,
    // the choice and the options are disabled, but PROTECT and ABORT stay usable.
    const std::vector<Table> cases = {
        {"frame default", NTraceCycleOptions::FRAME, frameDefault, PageProduction::FRAME_DEFAULT,
         {{choice, "SCREEN", true, false, blue},
          {frameEye, "FRAME_EYE", true, false, white},
          {frameType, "FRAME", true, false, white},
          {protection, "PROTECT", true, false, white},
          {"Trace Frame", "TRACE", true, false, green},
          hidden}},
        {"pattern default", NTraceCycleOptions::PATTERN, patternDefault, PageProduction::PATTERN_DEFAULT,
         {{choice, "SCREEN", true, false, blue},
          {blankEye, "BLANK_EYE", true, false, white},
          {blankObject, "BLANK_FRAME", true, false, white},
          {blankType, "BLANK_FRAME_TYPE", true, false, white},
          {protection, "PROTECT", true, false, white},
          {"Trace Lens/Pattern", "TRACE", true, false, green}}},
        {"running frame", NTraceCycleOptions::FRAME, &PageProduction::ConfigBtnsRunning, PageProduction::RUNNING,
         {{choice, "SCREEN", true, true, blue},
          {frameEye, "FRAME_EYE", true, true, white},
          {frameType, "FRAME", true, true, white},
          {protection, "PROTECT", true, false, white},
          {"ABORT", "ABORT", true, false, red},
          hidden}},
        {"running pattern", NTraceCycleOptions::PATTERN, &PageProduction::ConfigBtnsRunning, PageProduction::RUNNING,
         {{choice, "SCREEN", true, true, blue},
          {blankEye, "BLANK_EYE", true, true, white},
          {blankObject, "BLANK_FRAME", true, true, white},
          {blankType, "BLANK_FRAME_TYPE", true, true, white},
          {protection, "PROTECT", true, false, white},
          {"ABORT", "ABORT", true, false, red}}},
        {"edit", NTraceCycleOptions::FRAME, &PageProduction::ConfigBtnsEdit, PageProduction::EDIT,
         {{"Back", "BACK", true, false, white}, {"Right", "EDIT_EYE", true, false, white},
          {"ABORT", "ABORT", true, false, red}, hidden, hidden, hidden}},
        {"save", NTraceCycleOptions::FRAME, &PageProduction::ConfigBtnsSave, PageProduction::SAVE,
         {{"Store/Send", "SAVE", true, false, green}, {"Edit", "EDIT", true, false, white},
          {protection, "PROTECT", true, false, white}, {"ABORT", "ABORT", true, false, red}, hidden, hidden}},
    };
    for (const Table& row : cases) {
        SCOPED_TRACE(row.name);
        options.mFrameOrPatternList.GoToID(row.object);
        // Marked after the list has moved, so that nothing the move may have written to the
        // buttons is counted as the work of the configuration under test.
        Mark(*page);
        row.apply(*page);
        EXPECT_EQ(page->GetButtonConfiguration(), row.configuration);
        ExpectButtons(*page, row.buttons);
    }
}

TEST_F(ProductionPageTest, ADefaultWithDefaultsAnnouncesTheTraceDefaultsUnlessPreviousSettingsAreKept)
{
    Build();
    // Announcements of this one default stand for the trace defaults; the value itself does not
    // change, so only the notification can show it.
    HmiTest::Recorder announced(defaultFrame, [this] { return std::to_string(defaultFrame.GetId()); });
    page->ConfigBtnsFrameDefault(false);
    EXPECT_TRUE(announced.Values().empty());
    page->ConfigBtnsFrameDefault(true);
    EXPECT_EQ(announced.Values().size(), 1u);
    // With previous settings kept, the same call with true must stay silent: the count remains 1.
    usePrevious.SetValue(true);
    page->ConfigBtnsFrameDefault(true);
    EXPECT_EQ(announced.Values().size(), 1u);
}

TEST_F(ProductionPageTest, ButtonChangesAreSentOnTheirOwnUris)
{
    Build();
    // Drops what was sent while the page was built, so that the waits below can only be met by the
    // change to TRACE.
    rig.hmi.ClearSends();
    // The frame is still selected, so TRACE shows the running frame layout: ABORT on the fifth
    // button, and the first one disabled.
    EnterState("TRACE");
    EXPECT_TRUE(rig.hmi.WaitForSend(
        {"amqp://page_production_btn5_amqp://page_production_btn5Text_Value", "ABORT"}));
    EXPECT_TRUE(rig.hmi.WaitForSend(
        {"amqp://page_production_btn5_amqp://page_production_btn5Color_Value", "bg-red-500"}));
    EXPECT_TRUE(rig.hmi.WaitForSend(
        {"amqp://page_production_btn1_amqp://page_production_btn1Disabled_Value", "true"}));
}

// ---- The page thread ----

TEST_F(ProductionPageTest, AnOverlayIsEncodedOnceAsTheShownCrop)
{
    Build();
    // The split view's picture of the empty job, taken while the page was built.
    ASSERT_TRUE(page->EncodeOverlay());
    // Decodes the published text instead of comparing bytes, so the test depends on the size and
    // not on how the picture was compressed.
    const auto size = PictureSize(page->mOverlayImage.GetValue());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, std::make_pair(800u, 500u));
    // Nothing new came in: the next passes encode nothing.
    EXPECT_FALSE(page->EncodeOverlay());
    EXPECT_FALSE(page->EncodeOverlay());
    // One redraw supplies one new picture: the next pass encodes it and the one after finds
    // nothing again.
    page->GetSplitView().RedrawFeatures();
    EXPECT_TRUE(page->EncodeOverlay());
    EXPECT_FALSE(page->EncodeOverlay());
}

// The page built draws the split view of the job once: the overlay it shows and
// "Image.png" come from that one redraw.
TEST_F(ProductionPageTest, TheBuiltPageDrewItsSplitViewOnce)
{
    Build();
    // A count, because a second redraw during construction would give the same picture and pass
    // unnoticed in any check of the result.
    EXPECT_EQ(page->GetSplitView().GetRedraws(), 1u);
    EXPECT_TRUE(page->EncodeOverlay());
    EXPECT_TRUE(std::filesystem::exists(NSplitView::IMAGE_FILE));
}

TEST_F(ProductionPageTest, PicturesSmallerThanTheCropAreShownAsFarAsTheyGo)
{
    struct Case {
        int width;
        int height;
        std::pair<unsigned, unsigned> shown;
    };
    // The split view's picture is twice the width by the height.
    const Case cases[] = {{300, 200, {500u, 200u}}, {60, 40, {20u, 40u}}, {40, 40, {80u, 40u}}};
    // The expected sizes fit a crop that begins 100 columns in: width 300 gives a picture of 600,
    // of which 500 remain; width 60 gives 120, of which 20 remain. Width 40 gives 80, less than
    // the offset, and is shown whole.
    for (const Case& row : cases) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        {
            // Written in a block of its own, so that the stream is closed and the text is in the
            // file before Build() reads it. Truncating removes the sizes of the case before.
            std::ofstream file("setup/Config.xml", std::ios::trunc);
            file << "<?xml version=\"1.0\"?>\n<root><ImageWidth valid=\"yes\" empty=\"no\">" << row.width
                 << "</ImageWidth><ImageHeight valid=\"yes\" empty=\"no\">" << row.height << "</ImageHeight></root>\n";
        }
        Build();
        ASSERT_TRUE(page->EncodeOverlay());
        EXPECT_EQ(PictureSize(page->mOverlayImage.GetValue()), std::make_optional(row.shown));
        // Ends this page before the next case. Build() alone would construct the new page while
        // the old one was still alive.
        page.reset();
    }
}

TEST_F(ProductionPageTest, ThePageThreadPublishesTheOverlayAndEndsWithThePage)
{
    Build();
    // Lets the page's own thread do the encoding; the tests above call EncodeOverlay() themselves,
    // which keeps their counts exact.
    page->Resume();
    page->GetSplitView().RedrawFeatures();
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return PictureSize(page->mOverlayImage.GetValue()).has_value(); }));
    // Compares with the value now held: the text sent out must be the one the parameter keeps.
    EXPECT_TRUE(rig.hmi.WaitForSend({"amqp://page_production_(none)_ImageString", page->mOverlayImage.GetValue()}));
    // The thread is still running here, so the test can only finish if destroying the page ends
    // it.
    page.reset();
}

// ---- Operator commands ----

TEST_F(ProductionPageTest, CommandsSendTheirCycleCommandsInTheirStatesOnly)
{
    Build();
    struct Case {
        const char* state;
        const char* command;
        int sent;
        int configuration;
    };
    const Case cases[] = {
        {"READY", "TRACE", NCycleCommand::START_PROCESS, PageProduction::FRAME_DEFAULT},
        {"FINALIZE", "SAVE", NCycleCommand::SAVE_PROCESS, PageProduction::SAVE},
        {"ADJUST", "SAVE", NCycleCommand::SAVE_PROCESS, PageProduction::EDIT},
        {"FINALIZE", "EDIT", NCycleCommand::EDIT_PROCESS, PageProduction::EDIT},
        {"READY", "EDIT", -1, PageProduction::FRAME_DEFAULT},
        {"ADJUST", "BACK", NCycleCommand::FINISH_EDIT, PageProduction::SAVE},
        {"FINALIZE", "BACK", -1, PageProduction::SAVE},
        {"FINALIZE", "CANCEL", -1, PageProduction::SAVE},
        {"TRACE", "SCREEN", -1, PageProduction::RUNNING},
        {"READY", "UNKNOWN", -1, PageProduction::FRAME_DEFAULT},
    };
    // The configuration is the one after both steps. FINALIZE alone gives SAVE, and EDIT then
    // brings the edit buttons at once, before the cycle changes its state; in ADJUST, BACK
    // likewise returns to SAVE while the state stays.
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.state) + " " + row.command);
        EnterState(row.state);
        Press(row.command);
        // Also takes the command away, so a case expecting -1 cannot see the one posted by the
        // case before.
        EXPECT_EQ(TakeCommand(), row.sent);
        EXPECT_EQ(page->GetButtonConfiguration(), row.configuration);
        EXPECT_EQ(page->mCommand.GetValue(), "") << "reset, so that the same button can be pressed again";
    }
    EXPECT_TRUE(rig.hmi.WaitForSend({COMMAND, ""}));
}

TEST_F(ProductionPageTest, ScreenInReadySwitchesBetweenFrameAndPattern)
{
    Build();
    EnterState("READY");
    // One button serves both directions, so it is pressed twice: the second press must return to
    // the frame, in the list as well as in the buttons.
    Press("SCREEN");
    EXPECT_EQ(Status().mTraceOptions.mFrameOrPatternList.GetId(), NTraceCycleOptions::PATTERN);
    EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::PATTERN_DEFAULT);
    Press("SCREEN");
    EXPECT_EQ(Status().mTraceOptions.mFrameOrPatternList.GetId(), NTraceCycleOptions::FRAME);
    EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::FRAME_DEFAULT);
}

TEST_F(ProductionPageTest, OptionButtonsMoveTheirListAndShowTheChoice)
{
    Build();
    NTraceCycleOptions& options = Status().mTraceOptions;
    struct Case {
        const char* command;
        NUIListParam* list;
        NUIButtonParam* label;
        // The number of the button that has to show the new choice, counted from 1.
        int button;
        int configuration;
    };
    const Case cases[] = {
        {"FRAME_EYE", &options.mFrameOptions.mEyeList, &options.mFrameOptions.mEyeButton, 2,
         PageProduction::FRAME_DEFAULT},
        {"FRAME", &options.mFrameOptions.mFrameTypeList, &options.mFrameOptions.mFrameTypeButton, 3,
         PageProduction::FRAME_DEFAULT},
        {"BLANK_EYE", &options.mBlankOptions.mEyeList, &options.mBlankOptions.mEyeButton, 2,
         PageProduction::PATTERN_DEFAULT},
        {"BLANK_FRAME", &options.mBlankOptions.mObjectList, &options.mBlankOptions.mObjectButton, 3,
         PageProduction::PATTERN_DEFAULT},
        {"BLANK_FRAME_TYPE", &options.mBlankOptions.mPatternTypeList, &options.mBlankOptions.mPatternTypeButton, 4,
         PageProduction::PATTERN_DEFAULT},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.command);
        // The position is compared before and after the press rather than with a fixed entry, so
        // the test does not depend on where a list starts.
        const int before = row.list->GetCurrentIndex();
        Press(row.command);
        EXPECT_NE(row.list->GetCurrentIndex(), before);
        // No object is selected in this test, so a BLANK command by itself must bring up the
        // pattern buttons.
        EXPECT_EQ(page->GetButtonConfiguration(), row.configuration);
        EXPECT_EQ(page->GetButton(row.button).mText.GetValue(), row.label->GetUILabel());
    }
}

TEST_F(ProductionPageTest, EditEyeGoesRightLeftBothRight)
{
    Build();
    // The page starts with the right eye, so the first press gives the left one. The fourth step
    // shows that the round begins again after the right eye.
    const std::pair<int, const char*> steps[] = {{'L', "Left"}, {'B', "Both"}, {'R', "Right"}, {'L', "Left"}};
    for (const auto& [eye, label] : steps) {
        Press("EDIT_EYE");
        EXPECT_EQ(Status().mCurrentEye.GetValue(), eye);
        EXPECT_EQ(page->GetButton(2).mText.GetValue(), label);
        EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::EDIT);
    }
    // 0 is none of the three letters; the page must get back to a valid eye instead of staying
    // stuck.
    Status().mCurrentEye.SetValue(0);
    Press("EDIT_EYE");
    EXPECT_EQ(Status().mCurrentEye.GetValue(), 'R') << "an unexpected eye becomes the right one";
}

TEST_F(ProductionPageTest, ProtectDuringATraceKeepsTheRunningButtons)
{
    Build();
    EnterState("TRACE");
    Press("PROTECT");
    EXPECT_TRUE(Status().CurrentJobProtection.GetValue());
    // PROTECT has to write the buttons again to show its new label, and must do so with the
    // running layout: a default layout would put the start button in the place of ABORT.
    EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::RUNNING);
    EXPECT_EQ(page->GetButton(4).mText.GetValue(), "Protected");
    // The option button is still locked after the buttons were written again.
    EXPECT_TRUE(page->GetButton(2).mDisabled.GetValue());
    Press("PROTECT");
    EXPECT_EQ(page->GetButton(4).mText.GetValue(), "Unprotected");
}

// ---- Abort and cancel ----

class ProductionAbortTest : public ProductionPageTest {
protected:
    // Fills each place that an abort has to empty or reset. The left eye is chosen because the
    // reset leads to the right one, so the change can be seen.
    void FillJob()
    {
        Tray().Number.SetValue("42");
        Tray().JobDataReady.SetValue(true);
        Status().mCurrentEye.SetValue('L');
        page->mJobNumber.SetValue("42");
        // Discards a command that setting the job number may have posted; the tests below must see
        // only what their own press causes.
        TakeCommand();
    }
    // The operator's press runs on an input thread and may wait for the cycle.
    void PressOnInputThread(const std::string& command)
    {
        // The command is captured by value, since the thread may still use it after this function
        // has returned.
        mPress = std::thread([this, command] { Press(command); });
    }
    void JoinPress()
    {
        // A test joins by itself and the destructor joins again; the check makes the second call
        // do nothing.
        if (mPress.joinable()) {
            mPress.join();
        }
    }
    // Runs before the base destructor, so the press is over before the page it uses is destroyed.
    // It also keeps the thread from being destroyed while joinable, which would end the program.
    ~ProductionAbortTest() override { JoinPress(); }

    std::thread mPress;
};

TEST_F(ProductionAbortTest, AbortEmptiesTheTrayOnlyOnceTheCycleHasStopped)
{
    Build();
    EnterState("TRACE");
    FillJob();
    PressOnInputThread("ABORT");
    // Shows that the press has reached its waiting point. Looking at the tray earlier would prove
    // nothing, as the abort might not have begun.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return Status().IsStopRequested(); }));
    // The cycle has not taken the stop yet: the job is still there.
    EXPECT_EQ(Tray().Number.GetValue(), "42");
    EXPECT_TRUE(Tray().JobDataReady.GetValue());
    // The cycle takes the stop, as it does when the state ends.
    Status().SetStopRequested(false);
    // After the join the press is complete, and all it wrote can be read here without a further
    // wait.
    JoinPress();
    EXPECT_EQ(Tray().Number.GetValue(), "");
    EXPECT_FALSE(Tray().JobDataReady.GetValue());
    EXPECT_EQ(Status().mCurrentEye.GetValue(), 'R');
    EXPECT_EQ(page->mJobNumber.GetValue(), "");
    EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::FRAME_DEFAULT);
    // An aborted job that was not recalled leads to this page; the test for a recalled job expects
    // another one.
    EXPECT_EQ(rig.interface->GetCurrentPage(), "cyclemessage") << "no recalled job";
}

TEST_F(ProductionAbortTest, AbortKeepsTheJobWhenTheCycleDoesNotStop)
{
    Build();
    EnterState("TRACE");
    FillJob();
    PressOnInputThread("ABORT");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return Status().IsStopRequested(); }));
    // Lets the limit pass on the rig's clock, one millisecond beyond it, so the test needs no real
    // waiting time.
    rig.hmi.mClock->AdvanceMs(PageProduction::CYCLE_STOP_LIMIT_MS + 1);
    JoinPress();
    // The cycle may still be using the job when the limit runs out, so number and data stay and
    // the running buttons remain, from which ABORT can be pressed again.
    EXPECT_EQ(Tray().Number.GetValue(), "42");
    EXPECT_TRUE(Tray().JobDataReady.GetValue());
    EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::RUNNING);
    // No cycle is there to take the request, so the test withdraws it before teardown.
    Status().SetStopRequested(false);
}

TEST_F(ProductionAbortTest, AbortOfARecalledJobReturnsToTheJobList)
{
    Build();
    // Passing through this state marks the job as recalled, and FINALIZE keeps the mark, so the
    // abort knows where to return to.
    EnterState("RECALL_JOB");
    EnterState("FINALIZE");
    FillJob();
    PressOnInputThread("ABORT");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return Status().IsStopRequested(); }));
    Status().SetStopRequested(false);
    JoinPress();
    EXPECT_EQ(rig.interface->GetCurrentPage(), "cyclepreferences");
    EXPECT_EQ(Tray().Number.GetValue(), "");
}

TEST_F(ProductionAbortTest, CancelInAdjustStopsTheCycleAndEmptiesTheTrayOnceItLeftAdjust)
{
    Build();
    EnterState("ADJUST");
    FillJob();
    PressOnInputThread("CANCEL");
    // Unlike ABORT, CANCEL posts a command to the cycle, so the test waits for that and not for
    // the stop request.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return Command().IsWaiting(); }));
    // Taking the command does not release the press; only leaving ADJUST does. The tray must
    // therefore still be full after this line.
    EXPECT_EQ(TakeCommand(), NCycleCommand::STOP_PROCESS);
    EXPECT_EQ(Tray().Number.GetValue(), "42") << "the cycle is still in ADJUST";
    EnterState("READY");
    JoinPress();
    EXPECT_EQ(Tray().Number.GetValue(), "");
    EXPECT_EQ(page->mJobNumber.GetValue(), "");
}

// ---- Cycle states ----

TEST_F(ProductionPageTest, CycleStatesSetButtonsAndPageNavigation)
{
    Build();
    struct Case {
        const char* state;
        int object;
        bool lensSwitch;
        int configuration;
        bool navigationLocked;
    };
    const Case cases[] = {
        {"TRACE", NTraceCycleOptions::FRAME, false, PageProduction::RUNNING, false},
        {"FINALIZE", NTraceCycleOptions::FRAME, false, PageProduction::SAVE, false},
        {"ADJUST", NTraceCycleOptions::FRAME, false, PageProduction::EDIT, true},
        {"READY", NTraceCycleOptions::FRAME, false, PageProduction::FRAME_DEFAULT, false},
        {"READY", NTraceCycleOptions::PATTERN, false, PageProduction::PATTERN_DEFAULT, false},
        // The lens switch's configuration comes first and is overwritten by the list's.
        {"READY", NTraceCycleOptions::FRAME, true, PageProduction::FRAME_DEFAULT, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.state);
        // The list is set before the state, because entering READY chooses between the frame and
        // the pattern buttons by it.
        Status().mTraceOptions.mFrameOrPatternList.GoToID(row.object);
        EnterState(row.state);
        EXPECT_EQ(page->GetButtonConfiguration(), row.configuration);
        // Only ADJUST locks the navigation. The READY case right after it checks that the lock is
        // lifted again.
        EXPECT_EQ(page->mDisablePageNavigation.GetValue(), row.navigationLocked);
    }
}

TEST_F(ProductionPageTest, AdjustCopiesTheJobsNumberWithoutSendingAnything)
{
    // Both switches are on because each of them makes a number typed by the operator post a
    // command. With them on, the silence below shows that a number copied from the job is treated
    // differently.
    prompt.SetValue(true);
    parts->mSimulationMode.SetValue(true);
    Build();
    Tray().Number.SetValue("777");
    EnterState("ADJUST");
    EXPECT_EQ(page->mJobNumber.GetValue(), "777");
    EXPECT_EQ(TakeCommand(), -1);
    // An empty parameter shows that no download was even prepared, beyond none being posted.
    EXPECT_EQ(Command().stringParameterA.GetValue(), "");
}

TEST_F(ProductionPageTest, ClearEmptiesTheJobNumberAndReturnsARecalledJobToTheList)
{
    Build();
    page->mJobNumber.SetValue("12");
    EnterState("CLEAR");
    EXPECT_EQ(page->mJobNumber.GetValue(), "");
    EXPECT_EQ(rig.interface->GetCurrentPage(), "cyclemessage");
    // The same CLEAR now follows a recall, so it must lead to another page than the one above.
    EnterState("RECALL_JOB");
    EnterState("CLEAR");
    EXPECT_EQ(rig.interface->GetCurrentPage(), "cyclepreferences");
    EnterState("TRACE");
    // Sets a page that CLEAR never chooses, so that it can be seen afterwards whether CLEAR
    // changed the page at all.
    rig.interface->SetCurrentPage("production");
    EnterState("CLEAR");
    EXPECT_EQ(rig.interface->GetCurrentPage(), "production") << "a trace ends the recall";
}

TEST_F(ProductionPageTest, TheLensSwitchChoosesPatternOrFrameInReadyOnly)
{
    Build();
    EnterState("TRACE");
    LensSwitch().SetValue(true);
    EXPECT_EQ(Status().mTraceOptions.mFrameOrPatternList.GetId(), NTraceCycleOptions::FRAME);
    // Put back while the switch is still ignored, so that setting it in READY is a real change
    // from off to on.
    LensSwitch().SetValue(false);
    EnterState("READY");
    LensSwitch().SetValue(true);
    EXPECT_EQ(Status().mTraceOptions.mFrameOrPatternList.GetId(), NTraceCycleOptions::PATTERN);
    EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::PATTERN_DEFAULT);
    LensSwitch().SetValue(false);
    EXPECT_EQ(Status().mTraceOptions.mFrameOrPatternList.GetId(), NTraceCycleOptions::FRAME);
    EXPECT_EQ(page->GetButtonConfiguration(), PageProduction::FRAME_DEFAULT);
}

TEST_F(ProductionPageTest, SizesFollowTheViewType)
{
    Build();
    Tray().RightLens.ABCSize.SetValue("R 50.00");
    Tray().LeftLens.ABCSize.SetValue("L 49.00");
    EXPECT_EQ(page->mRightSizes.GetValue(), "R 50.00");
    EXPECT_EQ(page->mLeftSizes.GetValue(), "L 49.00");
    // From here on the sides are swapped, as seen from the other person.
    viewType.GoToID(2);
    Tray().RightLens.ABCSize.SetValue("R 51.00");
    EXPECT_EQ(page->mLeftSizes.GetValue(), "R 51.00");
    // The left lens was not written again, yet its text stands on the right now: both fields
    // follow the view type, not only the one whose size changed.
    EXPECT_EQ(page->mRightSizes.GetValue(), "L 49.00");
}

// ---- Job number and barcode ----

TEST_F(ProductionPageTest, AJobNumberBecomesTheTraysNumber)
{
    Build();
    page->mJobNumber.SetValue("4711");
    EXPECT_EQ(Tray().Number.GetValue(), "4711");
    // Neither simulation nor automatic start is on, so the number is only stored and the cycle
    // hears nothing.
    EXPECT_EQ(TakeCommand(), -1);
}

TEST_F(ProductionPageTest, InSimulationAJobNumberDownloadsTheJobAndWithAutoStartStartsIt)
{
    parts->mSimulationMode.SetValue(true);
    Build();
    page->mJobNumber.SetValue("4711");
    // The number is put into both command objects, the cycle's and the tracer's, before the
    // download is posted.
    EXPECT_EQ(Command().stringParameterA.GetValue(), "4711");
    EXPECT_EQ(rig.cycle.mCycle->GetTracerCommand().stringParameterA.GetValue(), "4711");
    EXPECT_EQ(TakeCommand(), NCycleCommand::DOWNLOAD_JOB);
    EXPECT_EQ(Tray().Number.GetValue(), "4711");

    // Simulation is off again, so the start comes from the prompt setting alone and not from the
    // download above.
    parts->mSimulationMode.SetValue(false);
    prompt.SetValue(true);
    page->mJobNumber.SetValue("4712");
    EXPECT_EQ(TakeCommand(), NCycleCommand::START_PROCESS);
}

TEST_F(ProductionPageTest, AJobNumberThatCouldLeaveTheJobFolderIsRefused)
{
    parts->mSimulationMode.SetValue(true);
    prompt.SetValue(true);
    Build();
    // A known number to compare with: a refused text must leave it standing, neither replaced nor
    // emptied.
    Tray().Number.SetValue("1");
    // Covers separators of both kinds, a leading dot, the parent folder, an underscore and a
    // number of 65 digits, which is refused for its length although each character is a digit.
    for (const char* number : {"../1", "/etc/passwd", "a/b", "..", ".hidden", "7_p", "a\\b",
                               "12345678901234567890123456789012345678901234567890123456789012345"}) {
        SCOPED_TRACE(number);
        page->mJobNumber.SetValue(number);
        EXPECT_EQ(Tray().Number.GetValue(), "1");
        // Simulation and automatic start are both on, so an accepted number would have posted a
        // command here.
        EXPECT_EQ(TakeCommand(), -1);
        EXPECT_EQ(Command().stringParameterA.GetValue(), "");
        EXPECT_EQ(page->mJobNumber.GetValue(), "") << "the field is emptied";
        // The reason appears in the label because the field itself has been emptied; only the
        // fixed part of the message is searched for.
        EXPECT_NE(page->mJobNumber.GetUILabel().find("cannot name a job file"), std::string::npos);
    }
    // Switched off so that the accepted number below is merely stored, which leaves no command
    // behind.
    parts->mSimulationMode.SetValue(false);
    prompt.SetValue(false);
    page->mJobNumber.SetValue("2");
    EXPECT_EQ(page->mJobNumber.GetUILabel(), "Job#") << "an accepted number takes the message away";
    EXPECT_EQ(Tray().Number.GetValue(), "2");
}

TEST_F(ProductionPageTest, TheSameBarcodeScannedTwiceStartsTwice)
{
    prompt.SetValue(true);
    Build();
    NBarcodeReader* reader = parts->GetBarcodeReader();
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        // The second round sets the value the reader already holds. It must be passed on all the
        // same, or scanning the same tray again would do nothing.
        reader->mBarcode.SetValue("900123");
        EXPECT_EQ(page->mJobNumber.GetValue(), "900123");
        // Taken in each round, so the second start has to be a new command and not the first one
        // still waiting.
        EXPECT_EQ(TakeCommand(), NCycleCommand::START_PROCESS);
    }
    EXPECT_EQ(Tray().Number.GetValue(), "900123");
}

TEST_F(ProductionPageTest, AScannedCodeThatCouldLeaveTheJobFolderNeverReachesTheField)
{
    prompt.SetValue(true);
    Build();
    // Records each value the field takes on, so that a code shown for a moment and then removed
    // would be noticed too.
    HmiTest::Recorder field(page->mJobNumber, [this] { return page->mJobNumber.GetValue(); });
    parts->GetBarcodeReader()->mBarcode.SetValue("../../setup/machine");
    // The field may stay untouched or be emptied; the test for an empty list comes first because
    // back() needs an element.
    EXPECT_TRUE(field.Values().empty() || field.Values().back().empty());
    for (const std::string& value : field.Values()) {
        EXPECT_EQ(value.find(".."), std::string::npos);
    }
    EXPECT_EQ(Tray().Number.GetValue(), "");
    EXPECT_EQ(TakeCommand(), -1);
}

} // namespace

namespace {

TEST_F(ProductionPageTest, WithoutCarriageOrBarcodeReaderThePageIsNotBuilt)
{
    NScheduler bare;
    // CreateParts() is not called on it, so there is neither a carriage nor a barcode reader for
    // the page to find.
    NMachineParts none(&bare);
    // A copy with one pointer exchanged: the rest of the machine side is complete, so the missing
    // parts are the only cause of the exception.
    PageProduction::MachineSide missing = side;
    missing.mParts = &none;
    EXPECT_THROW(PageProduction(missing, rig.cycle.mStatus, rig.interface.get()), NUtils::NWException);
    missing.mParts = nullptr;
    EXPECT_THROW(PageProduction(missing, rig.cycle.mStatus, rig.interface.get()), NUtils::NWException);
    // The cast gives the null pointer a type and so selects the constructor that takes a machine;
    // it has to refuse null as well.
    EXPECT_THROW(PageProduction(static_cast<NMachine*>(nullptr), rig.cycle.mStatus, rig.interface.get()),
                 NUtils::NWException);
}

} // namespace
