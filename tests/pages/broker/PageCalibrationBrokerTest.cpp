// The calibration and verification menus on the broker: what the UX server gets,
// and what its presses start.
#include "cycle/NCycleCommand.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/VerificationCheckList.h"
#include "pages/PageCalibration.h"
#include "pages/PageVerification.h"
#include "tests/pages/broker/CalibrationPagesOnBroker.h"

using PagesOnBroker::CalibrationPagesOnBroker;

// Each test builds a page over the fixture's cycle, connects, and takes the button URIs and values
// to send from the page as published. A press runs from Send to the cycle's command object, so a
// test waits until that command is waiting, then reads its id and the status flag of the chosen
// action. Finish closes both tests.
TEST_F(CalibrationPagesOnBroker, TheCalibrationMenuStartsACalibration)
{
    HmiCycleInterface hmi(cycle.mCycle.get());
    PageCalibration page;
    Connect();
    const UxPage shown = Published(page);
    EXPECT_EQ(shown.id, "calibration");
    ASSERT_TRUE(shown.__isset.pageMenu);
    EXPECT_EQ(shown.pageMenu.button1.valueData.value, "ACTION_FRAME_BEVEL_CALIBRATION");
    EXPECT_FALSE(shown.pageMenu.__isset.button6);

    NCycleCommand& command = cycle.mCycle->GetCommand();
    Send(shown.pageMenu.button1.value_URI, shown.pageMenu.button1.valueData.value);
    // The press is handled asynchronously. ASSERT ends the test on a timeout, since the id and the
    // flag below mean nothing until the command waits.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::START_CALIBRATION);
    EXPECT_TRUE(cycle.mStatus->ACTION_FRAME_BEVEL_CALIBRATION.GetValue());
    // The global command is cleared for the next press.
    EXPECT_TRUE(Receives("amqp://system_Command_Value", ""));
    Finish();
}

TEST_F(CalibrationPagesOnBroker, TheVerificationMenuFollowsTheCheckList)
{
    VerificationCheckList& checks = *cycle.mStatus->GetVerificationChecks();
    // With every check cleared first, the check mark seen later can come only from marking
    // PATTERN_AXIS.
    checks.MarkVerification(VerificationCheckList::ALL, false);
    HmiCycleInterface hmi(cycle.mCycle.get());
    PageVerification page(&hmi);
    Connect();
    const UxPage shown = Published(page);
    EXPECT_EQ(shown.id, "verification");
    EXPECT_EQ(shown.pageMenu.button6.iconNormal.value, "file://icons/cancel-mark.svg");

    checks.MarkVerification(VerificationCheckList::PATTERN_AXIS, true);
    // The icon has a URI of its own, so the new value is awaited there; the copy in shown keeps
    // the old one.
    EXPECT_TRUE(Receives(shown.pageMenu.button6.iconNormal.value_URI, "file://icons/check-mark.svg"));

    NCycleCommand& command = cycle.mCycle->GetCommand();
    Send(shown.pageMenu.button6.value_URI, shown.pageMenu.button6.valueData.value);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::VERIFY_CALIBRATION);
    EXPECT_TRUE(cycle.mStatus->ACTION_VERIFY_PATTERN_AXIS.GetValue());
    Finish();
}
