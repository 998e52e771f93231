/*
 * Drives the exit page from the input side and checks what comes out: the command lines handed to
 * a scripted runner, the messages told to the operator and the record's fields. A press goes in
 * through the rig, reaches the page's mCommand and is judged there; a recorder attached after the
 * page shows when that is over, and then the runner's calls are read. The fixture starts below the
 * level the commands need, so a test that expects a command to run logs in first. Teardown
 * silences the input before it takes the page and the interface apart.
 */
#include "pages/PageExit.h"

#include "cycle/NCycleMessage.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/NUserManagement.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

const std::string COMMAND = "amqp://page_exit_Command_Value";
using Lines = std::vector<std::vector<std::string>>;
// The program's own user powers down and restarts only through the package's sudo rule.
const std::vector<std::string> SHUTDOWN = {"sudo", "/usr/sbin/shutdown", "now"};
// Kept as whole argument vectors because the runner is scripted and counted by the exact vector: a
// changed path or a missing sudo is another command to it.
const std::vector<std::string> REBOOT = {"sudo", "/usr/bin/systemctl", "reboot"};

class ExitPageTest : public ::testing::Test {
protected:
    ExitPageTest()
    {
        // Starts recording before the page exists, so that what the page sends while it is built
        // and told the level can be waited for as well.
        rig.RecordSends();
        for (const auto& argv : Lines{SHUTDOWN, REBOOT, {"pkill", "firefox"}, {"pkill", "Zandor"},
                                      {"pkill", "Zandor_TMP"}}) {
            rig.mRunner->SetOutput(argv, "");
        }
        // Nothing of that name runs: pkill says so with 1.
        rig.mRunner->SetResult({"pkill", "firefox-esr"}, NCommandResult{true, 1, ""});
        cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
        hmi = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
        // Takes the place of the message display: type and text are stored as a pair. The lock is
        // the one Told() takes, as a message may be posted from another thread than the test's.
        hmi->SetMessagePoster([this](NCycleMessage& message) {
            const std::lock_guard<std::mutex> hold(mLock);
            mTold.emplace_back(message.type.GetValue(), message.text.GetValue());
        });
        page = std::make_unique<PageExit>(hmi.get());
        // Observes after the page: a notification here means the page is done with it.
        handled = std::make_unique<HmiTest::Recorder>(page->mCommand, [this] { return page->mCommand.GetValue(); });
        // Announced only now because the page must already be there to hear it; this gives it the
        // user level it starts with.
        rig.Users().mUserLevel.AnnounceChange();
    }
    ~ExitPageTest() override
    {
        // No setter of the UX server's input may still run in the page.
        rig.Quiet();
        // The reverse of the order of construction: the recorder observes the page's command, and
        // the page holds a plain pointer to the interface.
        handled.reset();
        page.reset();
        hmi.reset();
    }

    std::vector<std::pair<int, std::string>> Told()
    {
        // The copy is made under the lock, so callers can compare it while further messages come
        // in.
        const std::lock_guard<std::mutex> hold(mLock);
        return mTold;
    }

    // Returns the runner's whole history, not this press alone. After RESTART it holds two calls,
    // after a following SHUTDOWN four, which is why the expected lists grow within a test.
    Lines Press(const std::string& value)
    {
        // Counted before the input goes in; taken later, the count could already include this
        // press and the wait below would look for one notification too many.
        const size_t before = handled->Values().size();
        rig.Input(COMMAND, value);
        rig.mClock->AdvanceMs(300);
        EXPECT_TRUE(handled->WaitForCount(before + 1));
        return rig.mRunner->GetCalls();
    }

    HmiTest::HmiRig rig;
    CycleTest::CycleRig cycle;
    std::unique_ptr<HmiCycleInterface> hmi;
    std::mutex mLock;
    std::vector<std::pair<int, std::string>> mTold;
    std::unique_ptr<PageExit> page;
    std::unique_ptr<HmiTest::Recorder> handled;
};

TEST_F(ExitPageTest, RecordHoldsTheFourButtons)
{
    const UxPageMessage body = page->Record().pageMessage;
    EXPECT_EQ(page->Record().id, "exit");
    EXPECT_EQ(body.text.value, "Shutdown, Restart, Exit Software or Back");
    EXPECT_TRUE(body.text.value_URI.empty()) << "the question is fixed text";
    // Checked beside the empty text because a thrift field carries its own set mark: an empty
    // address could still be sent as a present field.
    EXPECT_FALSE(body.text.__isset.value_URI);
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
    EXPECT_EQ(Press("RESTART"), (Lines{{"/usr/bin/sync"}, REBOOT}));
    EXPECT_EQ(Press("SHUTDOWN"), (Lines{{"/usr/bin/sync"}, REBOOT, {"/usr/bin/sync"}, SHUTDOWN}));
    EXPECT_TRUE(Told().empty()) << "what worked tells nothing";

    // As root the same command lines run without sudo.
    rig.mRunner->SetRunsAsRoot(true);
    // The power command is the last line of the sequence, after the sync, so back() picks it out.
    // Only the leading sudo differs from SHUTDOWN and REBOOT.
    EXPECT_EQ(PageExit::CommandLines("SHUTDOWN").back(), (std::vector<std::string>{"/usr/sbin/shutdown", "now"}));
    EXPECT_EQ(PageExit::CommandLines("RESTART").back(), (std::vector<std::string>{"/usr/bin/systemctl", "reboot"}));
}

// What the operator pressed and did not happen is told, with why, through the cycle's
// message; the page's own text stays the fixed question.
TEST_F(ExitPageTest, AFailedCommandIsToldToTheOperator)
{
    rig.Login(NUserManagement::TECH);
    rig.mClock->AdvanceMs(300);
    // The values are whether the command started, its exit status, its output and its error text.
    // The message takes up the error text without its line end and closes it with a full stop.
    const NCommandResult refused{true, 1, "", "sudo: a password is required\n"};
    const struct {
        const char* command;
        std::vector<std::string> argv;
        NCommandResult result;
        std::string told;
    } cases[] = {
        {"SHUTDOWN", SHUTDOWN, refused,
         "The instrument could not be shut down: sudo /usr/sbin/shutdown now ended with status 1: sudo: a password "
         "is required."},
        {"RESTART", REBOOT, NCommandResult{false, -1, ""},
         "The instrument could not be restarted: sudo /usr/bin/systemctl reboot could not be started."},
        {"RESTART", {"/usr/bin/sync"}, NCommandResult{true, 2, ""},
         "The instrument could not be restarted: /usr/bin/sync ended with status 2."},
        {"EXIT", {"pkill", "Zandor"}, NCommandResult{true, 3, ""},
         "The software could not be ended: pkill Zandor ended with status 3."},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.told);
        rig.mRunner->SetResult(step.argv, step.result);
        // Compared with the count after the press, so that each failure must give exactly one
        // message, neither none nor a second one for the same press.
        const size_t before = Told().size();
        Press(step.command);
        rig.mClock->AdvanceMs(300);
        ASSERT_EQ(Told().size(), before + 1);
        EXPECT_EQ(Told().back(), (std::pair<int, std::string>{NCycleMessage::MSG_TYPE_ERROR, step.told}));
        // Lets the command succeed again. The sync that fails in the third case would otherwise
        // still fail in the fourth, because EXIT begins with the sync too.
        rig.mRunner->SetOutput(step.argv, "");
    }
    EXPECT_EQ(page->Record().pageMessage.text.value, "Shutdown, Restart, Exit Software or Back");
}

TEST_F(ExitPageTest, AFailedSyncStopsThePowerCommand)
{
    rig.Login(NUserManagement::TECH);
    rig.mClock->AdvanceMs(300);
    // The two ways to fail: the sync ran and ended with 1, or it could not be started at all.
    // Either one must end the sequence.
    for (const NCommandResult& failed : {NCommandResult{true, 1, ""}, NCommandResult{false, -1, ""}}) {
        rig.mRunner->SetResult({"/usr/bin/sync"}, failed);
        const size_t before = rig.mRunner->GetCalls().size();
        const Lines calls = Press("SHUTDOWN");
        // Exactly one call more, the sync itself. An assertion that stops here also keeps back()
        // from being used on an empty list.
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back(), std::vector<std::string>{"/usr/bin/sync"});
        EXPECT_EQ(rig.mRunner->CountCalls(SHUTDOWN), 0);
    }
}

TEST_F(ExitPageTest, ExitShutdownAndRestartAreForALoggedInUserOnly)
{
    for (const char* command : {"EXIT", "SHUTDOWN", "RESTART"}) {
        // The history is still empty after each press, so not even the sync has run for a user
        // below the level.
        EXPECT_TRUE(Press(command).empty()) << command;
        rig.mClock->AdvanceMs(300);
    }
    EXPECT_TRUE(rig.WaitForSend({"amqp://page_exit_ExitSW_Disable", "true"}));
    EXPECT_TRUE(Told().empty()) << "below the level the disabled buttons are the answer";

    rig.Login(NUserManagement::TECH);
    EXPECT_TRUE(rig.WaitForSend({"amqp://page_exit_ExitSW_Disable", "false"}));
    rig.mClock->AdvanceMs(300);
    // The refused presses left no calls, so this is the full sequence of one EXIT. It also shows
    // that status 1 from "pkill firefox-esr" does not stop it: the two calls after it still
    // follow.
    EXPECT_EQ(Press("EXIT"), (Lines{{"/usr/bin/sync"},
                                       {"pkill", "firefox"},
                                       {"pkill", "firefox-esr"},
                                       {"pkill", "Zandor"},
                                       {"pkill", "Zandor_TMP"}}));
}

TEST_F(ExitPageTest, OtherTextsRunNothing)
{
    // Near misses of the real values: the comparison respects upper and lower case, so "shutdown"
    // is not "SHUTDOWN".
    for (const char* text : {"BACK", "shutdown", "Restart"}) {
        Press(text);
    }
    EXPECT_TRUE(rig.mRunner->GetCalls().empty());
    // Asks the mapping itself, without a page: an unknown text gives an empty sequence, not a lone
    // sync.
    EXPECT_TRUE(PageExit::CommandLines("exit").empty());
}

} // namespace
