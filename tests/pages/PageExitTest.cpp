#include "pages/PageExit.h"

#include "machine/NUserManagement.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string COMMAND = "amqp://page_exit_Command_Value";
using Lines = std::vector<std::vector<std::string>>;

class ExitPageTest : public ::testing::Test {
protected:
    ExitPageTest()
    {
        rig.RecordSends();
        for (const auto& argv : Lines{{"shutdown", "now"}, {"systemctl", "reboot"}, {"pkill", "firefox"},
                                      {"pkill", "Zandor"}, {"pkill", "Zandor_TMP"}}) {
            rig.mRunner->SetOutput(argv, "");
        }
        // Nothing of that name runs: pkill says so with 1.
        rig.mRunner->SetResult({"pkill", "firefox-esr"}, NCommandResult{true, 1, ""});
        page = std::make_unique<PageExit>();
        // Observes after the page: a notification here means the page is done with it.
        handled = std::make_unique<HmiTest::Recorder>(page->mCommand, [this] { return page->mCommand.GetValue(); });
        rig.Users().mUserLevel.AnnounceChange();
    }
    ~ExitPageTest() override
    {
        // No setter of the UX server's input may still run in the page.
        rig.Quiet();
        handled.reset();
        page.reset();
    }

    Lines Press(const std::string& value)
    {
        const size_t before = handled->Values().size();
        rig.Input(COMMAND, value);
        rig.mClock->AdvanceMs(300);
        EXPECT_TRUE(handled->WaitForCount(before + 1));
        return rig.mRunner->GetCalls();
    }

    HmiTest::HmiRig rig;
    std::unique_ptr<PageExit> page;
    std::unique_ptr<HmiTest::Recorder> handled;
};

TEST_F(ExitPageTest, RecordHoldsTheFourButtons)
{
    const UxPageMessage body = page->Record().pageMessage;
    EXPECT_EQ(page->Record().id, "exit");
    EXPECT_EQ(body.text.value, "Shutdown, Restart, Exit Software or Back");
    EXPECT_EQ(body.buttonYes.label.value, "Shutdown");
    EXPECT_EQ(body.buttonYes.valueData.value, "SHUTDOWN");
    EXPECT_EQ(body.buttonYes.value_URI, COMMAND);
    EXPECT_EQ(body.buttonNo.valueData.value, "RESTART");
    EXPECT_EQ(body.buttonOk.label.value, "Exit SW");
    EXPECT_EQ(body.buttonOk.valueData.value, "EXIT");
    EXPECT_EQ(body.buttonOk.value_URI, COMMAND);
    EXPECT_EQ(body.buttonOk.disable.value_URI, "amqp://page_exit_ExitSW_Disable");
    EXPECT_EQ(body.buttonCancel.commandType, UxCommandType::CHANGE_PAGE);
    EXPECT_EQ(body.buttonCancel.newPageId, "back");
}

TEST_F(ExitPageTest, ShutdownAndRestartRunAfterTheSync)
{
    rig.Login(NUserManagement::TECH);
    rig.mClock->AdvanceMs(300);
    EXPECT_EQ(Press("RESTART"), (Lines{{"/usr/bin/sync"}, {"systemctl", "reboot"}}));
    EXPECT_EQ(Press("SHUTDOWN"),
              (Lines{{"/usr/bin/sync"}, {"systemctl", "reboot"}, {"/usr/bin/sync"}, {"shutdown", "now"}}));
}

TEST_F(ExitPageTest, AFailedSyncStopsThePowerCommand)
{
    rig.Login(NUserManagement::TECH);
    rig.mClock->AdvanceMs(300);
    for (const NCommandResult& failed : {NCommandResult{true, 1, ""}, NCommandResult{false, -1, ""}}) {
        rig.mRunner->SetResult({"/usr/bin/sync"}, failed);
        const size_t before = rig.mRunner->GetCalls().size();
        const Lines calls = Press("SHUTDOWN");
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back(), std::vector<std::string>{"/usr/bin/sync"});
        EXPECT_EQ(rig.mRunner->CountCalls({"shutdown", "now"}), 0);
    }
}

TEST_F(ExitPageTest, ExitShutdownAndRestartAreForALoggedInUserOnly)
{
    for (const char* command : {"EXIT", "SHUTDOWN", "RESTART"}) {
        EXPECT_TRUE(Press(command).empty()) << command;
        rig.mClock->AdvanceMs(300);
    }
    EXPECT_TRUE(rig.WaitForSend({"amqp://page_exit_ExitSW_Disable", "true"}));

    rig.Login(NUserManagement::TECH);
    EXPECT_TRUE(rig.WaitForSend({"amqp://page_exit_ExitSW_Disable", "false"}));
    rig.mClock->AdvanceMs(300);
    EXPECT_EQ(Press("EXIT"), (Lines{{"/usr/bin/sync"},
                                       {"pkill", "firefox"},
                                       {"pkill", "firefox-esr"},
                                       {"pkill", "Zandor"},
                                       {"pkill", "Zandor_TMP"}}));
}

TEST_F(ExitPageTest, OtherTextsRunNothing)
{
    for (const char* text : {"BACK", "shutdown", "Restart"}) {
        Press(text);
    }
    EXPECT_TRUE(rig.mRunner->GetCalls().empty());
    EXPECT_TRUE(PageExit::CommandLines("exit").empty());
}

} // namespace
