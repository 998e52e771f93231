/*
 * Checks the verification page against a check list and a cycle that is built but not started
 * here. Marks on the check list go in and icon values come out, either in a freshly built page or
 * as recorded sends; a press goes in through the broker and comes out as a cycle command. Flags
 * marked before the page is constructed test its initial icons, and flags marked afterwards test
 * its updates.
 */
#include "cycle/NCycleCommand.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/VerificationCheckList.h"
#include "pages/PageVerification.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const DONE = "file://icons/check-mark.svg";
const char* const DUE = "file://icons/cancel-mark.svg";

// The brokers, the cycle with its check list, and the interface the page uses.
class PageVerificationTest : public testing::Test {
protected:
    PageVerificationTest()
    {
        // Recording starts before a page exists, so the sends of its construction are recorded
        // too; a test that counts sends clears them first.
        rig.RecordSends();
        cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
        hmi = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
    }
    // The setter threads are done with what they touched only once the broker has
    // joined them.
    ~PageVerificationTest() override { rig.Quiet(); }
    VerificationCheckList& Checks() { return *cycle.mStatus->GetVerificationChecks(); }
    // The pointers lead into the page and are valid only while it lives. Index 0 is button1, so
    // index 3 is button4.
    std::vector<const UxCommand*> Buttons(const PageVerification& page)
    {
        const UxPageMenu& menu = page.pageMenu;
        return {&menu.button1, &menu.button2, &menu.button3, &menu.button4, &menu.button5, &menu.button6};
    }

    HmiTest::HmiRig rig;
    CycleTest::CycleRig cycle;
    std::unique_ptr<HmiCycleInterface> hmi;
};

} // namespace

TEST_F(PageVerificationTest, SixButtonsInMenuOrderWithTheirDoneIcons)
{
    // Clearing all flags and then setting one leaves exactly one done icon, which shows that each
    // button reads its own flag.
    Checks().MarkVerification(VerificationCheckList::ALL, false);
    Checks().MarkVerification(VerificationCheckList::FRAME_AXIS_RIGHT, true);
    const PageVerification page(hmi.get());

    EXPECT_EQ(page.id, "verification");
    const std::vector<std::string> keys = {"ACTION_VERIFY_FRAME_SIZE",       "ACTION_VERIFY_PATTERN_SIZE",
                                           "ACTION_VERIFY_LENS_SIZE",        "ACTION_VERIFY_FRAME_AXIS_RIGHT",
                                           "ACTION_VERIFY_FRAME_AXIS_LEFT",  "ACTION_VERIFY_PATTERN_AXIS"};
    const std::vector<std::string> labels = {"Frame Size",       "Pattern Size",    "Lens Size",
                                             "Frame Axis Right", "Frame Axis Left", "Pattern/Lens Axis"};
    const std::vector<int> flagKeys = {0, 1, 2, 3, 4, 5};
    const auto buttons = Buttons(page);
    for (size_t at = 0; at < buttons.size(); ++at) {
        SCOPED_TRACE(keys[at]);
        EXPECT_EQ(buttons[at]->commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(buttons[at]->label.value, labels[at]);
        EXPECT_EQ(buttons[at]->valueData.value, keys[at]);
        EXPECT_EQ(buttons[at]->value_URI, "amqp://system_Command_Value");
        // Index 3 is the right frame axis, the one flag marked above.
        EXPECT_EQ(buttons[at]->iconNormal.value, at == 3 ? DONE : DUE);
        EXPECT_EQ(buttons[at]->iconNormal.value_URI,
                  "amqp://page_verify_VerifcationString" + std::to_string(flagKeys[at]) + "_Value");
        EXPECT_EQ(buttons[at]->iconTouched.value, "file://icons/manual.svg");
    }
    // The menu has room for more buttons; the unused ones must stay unset in the record, not
    // merely empty.
    EXPECT_FALSE(page.pageMenu.__isset.button7 || page.pageMenu.__isset.button8 || page.pageMenu.__isset.button9);
}

TEST_F(PageVerificationTest, AVerificationTheCheckListDoesNotKnowIsShownAsDue)
{
    Checks().MarkVerification(VerificationCheckList::ALL, true);
    // All flags were done, so a due icon on button3 can only come from the missing entry. Button1
    // shows that the others are unaffected.
    Checks().mVerifications.erase(VerificationCheckList::LENS_SIZE);
    const PageVerification page(hmi.get());
    EXPECT_EQ(page.pageMenu.button3.iconNormal.value, DUE);
    EXPECT_EQ(page.pageMenu.button1.iconNormal.value, DONE);
}

TEST_F(PageVerificationTest, AChangedFlagSendsOnlyItsOwnIcon)
{
    Checks().MarkVerification(VerificationCheckList::ALL, false);
    const PageVerification page(hmi.get());
    // Drops what building the page sent, so the loop below sees only the sends caused by the two
    // changes.
    rig.ClearSends();

    Checks().MarkVerification(VerificationCheckList::LENS_SIZE, true);
    // The first change is awaited before the flag is turned back, so both values must really have
    // been sent.
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_verify_VerifcationString2_Value", DONE}));
    Checks().MarkVerification(VerificationCheckList::LENS_SIZE, false);
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_verify_VerifcationString2_Value", DUE}));
    for (const auto& sent : rig.Sends()) {
        EXPECT_EQ(sent.first, "amqp://page_verify_VerifcationString2_Value");
    }
    // The page's own string must end on the last value too, not just the sends.
    EXPECT_EQ(page.GetResultString(2).GetValue(), DUE);
}

TEST_F(PageVerificationTest, APressRaisesTheRequestFlagAndStartsTheVerificationThroughTheCycle)
{
    const PageVerification page(hmi.get());
    NCycleCommand& command = cycle.mCycle->GetCommand();
    // Uses the URI and value the button itself carries, so a button bound to the wrong place fails
    // here.
    rig.Input(page.pageMenu.button5.value_URI, page.pageMenu.button5.valueData.value);
    // Input is handled on another thread, so the command is read only once it is waiting.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::VERIFY_CALIBRATION);
    EXPECT_TRUE(cycle.mStatus->ACTION_VERIFY_FRAME_AXIS_LEFT.GetValue());
}
