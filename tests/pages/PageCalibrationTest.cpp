/*
 * Checks the calibration page from both ends: what its five menu buttons hold, and what a press of
 * one does to the cycle. The first test walks a table of action keys and labels beside the page's
 * own buttons. The second feeds one button's URI and value text in as input, then waits for the
 * command and its request flag to show in a cycle that is built but not started.
 */
#include "cycle/NCycleCommand.h"
#include "hmi/HmiCycleInterface.h"
#include "pages/PageCalibration.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Expected {
    const char* mKey;
    const char* mLabel;
};

// The order is that of button1 to button5, since entry and button are paired by index: entry 3,
// the lens size, is checked against button4.
const std::vector<Expected> MENU = {
    {"ACTION_FRAME_BEVEL_CALIBRATION", "Frame Bevel"},
    {"ACTION_FRAME_SIZE_AXIS_CALIBRATION", "Frame Size Axis"},
    {"ACTION_PATTERN_SIZE_AXIS_CALIBRATION", "Pattern Size Axis"},
    {"ACTION_LENS_SIZE_CALIBRATION", "Lens Size"},
    {"ACTION_BANDAID_CALIBRATION", "Bandaid"},
};

} // namespace

TEST(PageCalibration, FiveMenuButtonsWriteTheirActionKeyIntoTheGlobalCommand)
{
    const PageCalibration page;
    EXPECT_EQ(page.id, "calibration");
    ASSERT_TRUE(page.__isset.pageMenu);
    const UxPageMenu& menu = page.pageMenu;
    const UxCommand* buttons[] = {&menu.button1, &menu.button2, &menu.button3, &menu.button4, &menu.button5};
    // The loop runs to the table's size but also indexes the array of five buttons, so a sixth
    // entry needs a sixth pointer there.
    for (size_t at = 0; at < MENU.size(); ++at) {
        SCOPED_TRACE(MENU[at].mKey);
        const UxCommand& button = *buttons[at];
        EXPECT_EQ(button.commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(button.label.value, MENU[at].mLabel);
        EXPECT_EQ(button.valueData.value, MENU[at].mKey);
        EXPECT_FALSE(button.valueData.__isset.value_URI);
        EXPECT_EQ(button.value_URI, "amqp://system_Command_Value");
        for (const UxString* icon : {&button.iconNormal, &button.iconTouched, &button.iconDisabled, &button.iconRunning}) {
            EXPECT_EQ(icon->value, "file://icons/manual.svg");
        }
        EXPECT_TRUE(button.__isset.iconNormal && button.__isset.iconTouched && button.__isset.iconDisabled &&
                    button.__isset.iconRunning);
    }
    // Thrift writes an optional field only when its __isset flag is up, so right values in a
    // button do not prove that it is sent.
    EXPECT_TRUE(menu.__isset.button3 && menu.__isset.button4 && menu.__isset.button5);
    EXPECT_FALSE(menu.__isset.button6 || menu.__isset.button7 || menu.__isset.button8 || menu.__isset.button9);
}

TEST(PageCalibration, APressRaisesTheRequestFlagAndStartsTheCalibrationThroughTheCycle)
{
    HmiTest::HmiRig rig;
    rig.RecordSends();
    CycleTest::CycleRig cycle;
    cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
    HmiCycleInterface hmi(cycle.mCycle.get());
    const PageCalibration page;
    NCycleCommand& command = cycle.mCycle->GetCommand();

    // What the UX server writes for the press: the button's value text on its URI.
    rig.Input(page.pageMenu.button4.value_URI, page.pageMenu.button4.valueData.value);
    // The input is handled on another thread, so the checks below hold only once the command is
    // seen waiting.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::START_CALIBRATION);
    // The command id says only that a calibration is to start; the flag says which. Button4 raises
    // the lens size flag and leaves the frame bevel one down.
    EXPECT_TRUE(cycle.mStatus->ACTION_LENS_SIZE_CALIBRATION.GetValue());
    EXPECT_FALSE(cycle.mStatus->ACTION_FRAME_BEVEL_CALIBRATION.GetValue());
    // The setter thread is done with the interface only once the broker has joined it.
    rig.Quiet();
}
