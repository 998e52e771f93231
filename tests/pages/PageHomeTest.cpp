/*
 * Checks the home page against a headless cycle: the tiles and addresses in its record, and when
 * its setup and reset commands are let through. A press enters through the rig's input, the page
 * weighs user level and cycle state, and an accepted one shows up as a waiting command in the
 * cycle, which the test takes itself. Presses are handled away from the test's thread, so each
 * test waits for the result or for the input to become idle before it judges.
 */
#include "pages/PageHome.h"

#include "cycle/NCycleCommand.h"
#include "hmi/HmiToParamBroker.h"
#include "machine/NUserManagement.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string COMMAND = "amqp://pagehome_Command_Value";

class HomePageTest : public ::testing::Test {
protected:
    HomePageTest()
    {
        rig.Build(nullptr);
        // Needs the cycle that Build has just made; the page is given a plain pointer to it.
        page = std::make_unique<PageHome>(nullptr, rig.cycle.mCycle.get());
        page->CreatePage();
        // The start-up tells every page the level once.
        rig.hmi.Users().mUserLevel.AnnounceChange();
        // The one state in which setup and reset are accepted, so that a test starting here is
        // decided by the user level alone.
        rig.cycle.mStatus->CycleState.SetValue("READY");
    }
    ~HomePageTest() override
    {
        // Input ends first, so that no press is still on its way to the page when it is destroyed.
        rig.EndInput();
        page.reset();
    }

    // Returns without waiting for the page to handle the value; the caller has to wait for the
    // effect.
    void Press(const std::string& value)
    {
        rig.hmi.Input(COMMAND, value);
        rig.hmi.mClock->AdvanceMs(300);
    }
    NCycleCommand& Command() { return rig.cycle.mCycle->GetCommand(); }

    PageTest::PageRig rig;
    std::unique_ptr<PageHome> page;
};

TEST_F(HomePageTest, RecordHoldsTheTilesTheSetupButtonAndTheLogin)
{
    const UxPage record = page->Record();
    EXPECT_EQ(record.id, "home");
    // Refers into the local record, which therefore has to stay in scope for the checks below.
    const UxPageHome& home = record.pageHome;
    EXPECT_EQ(home.version.value, "1.6.0~alpha.7");
    EXPECT_EQ(home.buttonPower.newPageId, "exit");
    EXPECT_EQ(home.buttonPower.iconTouched.value, "file://icons/shutDown.svg");
    EXPECT_EQ(home.buttonA.newPageId, "logs");
    EXPECT_EQ(home.buttonB.newPageId, "user");
    EXPECT_EQ(home.buttonC.newPageId, "support");
    EXPECT_EQ(home.button1.newPageId, "production");
    EXPECT_EQ(home.button2.newPageId, "diagnostic");
    EXPECT_EQ(home.button3.newPageId, "maintenance");
    EXPECT_EQ(home.button4.newPageId, "cyclepreferences");
    EXPECT_EQ(home.button5.newPageId, "cyclemessage");
    // The unused tiles must be absent, not merely empty: the set marks decide whether thrift
    // writes them.
    EXPECT_FALSE(home.__isset.button6 || home.__isset.button7 || home.__isset.button8);
    const UxCommand& setup = home.button9;
    EXPECT_EQ(setup.commandType, UxCommandType::SET_VALUE);
    EXPECT_EQ(setup.eventId, "RESET_MACHINE");
    EXPECT_EQ(setup.valueData.value, "SETUP_MACHINE");
    EXPECT_EQ(setup.value_URI, COMMAND);
    EXPECT_EQ(setup.visible.value_URI, "amqp://pagehome_setup_ShowSetup_Value");
    EXPECT_EQ(setup.disable.value_URI, "amqp://pagehome_resetbtn_CycleRunning_Value");
    EXPECT_EQ(home.userMgmt.header.value, "User Management");
    EXPECT_EQ(home.userMgmt.userSelection.items.size(), 3u);
}

TEST_F(HomePageTest, TheSetupButtonFollowsTheUserLevel)
{
    // Before the login the button is both hidden and disabled; the level change has to turn both
    // round.
    EXPECT_FALSE(page->mShowSetup.mValue);
    EXPECT_TRUE(page->mDisableSetupBtn.mValue);
    rig.hmi.Login(NUserManagement::TECH);
    EXPECT_TRUE(page->mShowSetup.mValue);
    EXPECT_FALSE(page->mDisableSetupBtn.mValue);
    EXPECT_TRUE(rig.hmi.WaitForSend({"amqp://pagehome_setup_ShowSetup_Value", "true"}));
    EXPECT_TRUE(rig.hmi.WaitForSend({"amqp://pagehome_resetbtn_DisableSetupBtn_Value", "false"}));
}

TEST_F(HomePageTest, SetupAndResetInReadyAtTechLevelSendTheirCycleCommands)
{
    rig.hmi.Login(NUserManagement::TECH);
    const std::pair<std::string, int> commands[] = {{"SETUP_MACHINE", NCycleCommand::MACHINE_SETUP},
                                                    {"RESET_MACHINE", NCycleCommand::RESET_MACHINE}};
    for (const auto& [text, id] : commands) {
        Press(text);
        ASSERT_TRUE(HmiTest::WaitUntil([&] { return Command().IsWaiting(); })) << text;
        EXPECT_EQ(Command().commandId.GetValue(), id);
        // The page clears its command after use, and the cleared value goes out as well.
        EXPECT_TRUE(rig.hmi.WaitForSend({COMMAND, ""}));
        // Frees the command slot. Without it the second round would find the first command still
        // waiting and compare its id too early.
        Command().Take();
    }
}

TEST_F(HomePageTest, SetupIsRefusedBelowTechLevelAndOutsideReady)
{
    // Each press is refused only once the page has judged it: an input taken off the
    // queue may still be in its setter, which must not see the login that follows.
    const auto idle = [] {
        return HmiToParamBroker::WaitUntilIdle(static_cast<int>(ZandorTest::Scaled(std::chrono::seconds(10)).count()));
    };
    Press("SETUP_MACHINE");
    Press("RESET_MACHINE");
    EXPECT_TRUE(idle());
    EXPECT_TRUE(rig.hmi.WaitForSend({COMMAND, ""}));
    EXPECT_FALSE(Command().IsWaiting());

    rig.hmi.Login(NUserManagement::TECH);
    // The level is now sufficient, so the state is the only reason left to refuse.
    rig.cycle.mStatus->CycleState.SetValue("TRACE");
    Press("SETUP_MACHINE");
    EXPECT_TRUE(idle());
    EXPECT_FALSE(Command().IsWaiting());
}

TEST_F(HomePageTest, WhileTheCycleRunsTheSetupButtonIsDisabled)
{
    rig.cycle.mStatus->CycleRunning.SetValue(true);
    EXPECT_TRUE(rig.hmi.WaitForSend({"amqp://pagehome_resetbtn_CycleRunning_Value", "true"}));
}

} // namespace
