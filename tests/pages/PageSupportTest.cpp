// The support page on the test thread and its status thread: the status text as
// the remote-support tool answers, and who may switch remote access.
#include "pages/PageSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "utils/NCommandRunner.h"

#include <gtest/gtest.h>

namespace {

using Argv = std::vector<std::string>;

const char* const NOT_INSTALLED = "No remote support tool installed";
const char* const OFFLINE = "Offline / No internet connection";

// Tests create the page themselves, once the tool's first answers are set, because its status
// thread queries the tool on its own. The page is a local of the test, so it is gone before rig
// is. The short pass time keeps the waits for several passes brief.
class PageSupportTest : public testing::Test {
protected:
    PageSupportTest() { quick.mPassMs = 5; }

    NScriptedCommandRunner& Tool() { return *rig.mRunner; }
    // Leaves the status and ID queries unanswered, so the tool counts as installed but not online
    // until a test scripts more.
    void Found()
    {
        Tool().SetOutput(PageSupport::FindToolCommand(), "/usr/bin/anydesk\n");
        Tool().SetOutput(PageSupport::StartCommand(), "");
        Tool().SetOutput(PageSupport::StopCommand(), "");
    }
    // Waits until the status thread has made two more passes past the query.
    bool Passes(const Argv& query)
    {
        // One more call would not do, since its pass may still be under way. With 3 calls before,
        // the fifth shows that the pass of the fourth has ended, and that pass already saw the
        // answers set before this wait.
        const int before = Tool().CountCalls(query);
        return HmiTest::WaitUntil([&] { return Tool().CountCalls(query) >= before + 2; });
    }

    HmiTest::HmiRig rig;
    PageSupport::Settings quick;
};

TEST_F(PageSupportTest, TheStatusTextFollowsWhatTheToolAnswers)
{
    // A nullptr leaves the command unanswered, while "" is an answer without text. An empty path
    // counts as not installed, and "Status: ONLINE" does not count as online. The ID is shown as
    // the tool printed it, line end included.
    const struct {
        const char* which;
        const char* status;
        const char* id;
        std::string shown;
    } cases[] = {
        {nullptr, nullptr, nullptr, NOT_INSTALLED},
        {"", "online\n", "123\n", NOT_INSTALLED},
        {"/usr/bin/anydesk\n", "online\n", "123 456\n", "Anydesk Online, ID = 123 456\n"},
        {"/opt/anydesk/anydesk\n", "offline\n", "123\n", OFFLINE},
        {"/usr/bin/anydesk\n", nullptr, "123\n", OFFLINE},
        {"/usr/bin/anydesk\n", "Status: ONLINE\n", "123\n", OFFLINE},
        {"/usr/bin/anydesk\n", "online\n", nullptr, "(Unknown)"},
        {"/usr/bin/anydesk\n", "online\n", "", "(Unknown)"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.shown);
        // A new runner for each case starts the counts at zero and keeps an answer of the case
        // before from filling in for a nullptr.
        auto tool = std::make_shared<NScriptedCommandRunner>();
        const std::pair<const char*, const Argv*> script[] = {{expected.which, &PageSupport::FindToolCommand()},
                                                              {expected.status, &PageSupport::StatusCommand()},
                                                              {expected.id, &PageSupport::IdCommand()}};
        for (const auto& [output, argv] : script) {
            if (output != nullptr) {
                tool->SetOutput(*argv, output);
            }
        }
        NCommandRunner::Install(tool);
        PageSupport page(quick);
        // Two passes at least: the tool looked for each pass until found, its ID each pass after.
        ASSERT_TRUE(HmiTest::WaitUntil([&] {
            // For a missing tool the sum passes 2 at the third search. For a found one it takes
            // one search and two ID queries, and the second ID query means the first pass is
            // complete.
            return tool->CountCalls(PageSupport::FindToolCommand()) + tool->CountCalls(PageSupport::IdCommand()) > 2;
        }));
        EXPECT_EQ(page.GetStatusText(), expected.shown);
    }
}

TEST_F(PageSupportTest, AnIdMissingWhileOnlineKeepsTheLastStatus)
{
    Found();
    Tool().SetOutput(PageSupport::StatusCommand(), "online\n");
    Tool().SetOutput(PageSupport::IdCommand(), "42\n");
    PageSupport page(quick);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page.GetStatusText() == "Anydesk Online, ID = 42\n"; }));
    Tool().SetOutput(PageSupport::IdCommand(), "");
    ASSERT_TRUE(Passes(PageSupport::IdCommand()));
    EXPECT_EQ(page.GetStatusText(), "Anydesk Online, ID = 42\n");
    // The last ID is kept beside the cleared flag, so id alone does not tell whether the tool
    // still reports it.
    EXPECT_FALSE(page.GetRemoteTool().idKnown);
    EXPECT_EQ(page.GetRemoteTool().id, "42\n");
}

TEST_F(PageSupportTest, StartAndStopRunOnlyOnceTheToolIsFound)
{
    // The level is granted first, so the missing tool is the only reason left for the commands not
    // to run.
    rig.Login(NUserManagement::TECH);
    PageSupport page(quick);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page.GetStatusText() == NOT_INSTALLED; }));
    page.Command.SetValue("START");
    // Read without waiting: the page handles the value and clears it within SetValue.
    EXPECT_EQ(page.Command.GetValue(), "");
    page.Command.SetValue("STOP");
    EXPECT_EQ(Tool().CountCalls(PageSupport::StartCommand()) + Tool().CountCalls(PageSupport::StopCommand()), 0);
    EXPECT_EQ(page.GetStatusText(), NOT_INSTALLED);

    // Online without an ID: a pass keeps whatever the status shows.
    Found();
    Tool().SetOutput(PageSupport::StatusCommand(), "online\n");
    // The answers change under a running page, whose thread searches again on each pass until the
    // tool is found.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page.GetRemoteTool().online; }));
    page.Command.SetValue("START");
    EXPECT_EQ(Tool().CountCalls(PageSupport::StartCommand()), 1);
    // Reading the text only after further passes shows that they leave it alone, not merely that
    // the command set it.
    ASSERT_TRUE(Passes(PageSupport::StatusCommand()));
    EXPECT_EQ(page.GetStatusText(), "Starting...");
    page.Command.SetValue("STOP");
    EXPECT_EQ(Tool().CountCalls(PageSupport::StopCommand()), 1);
    ASSERT_TRUE(Passes(PageSupport::StatusCommand()));
    EXPECT_EQ(page.GetStatusText(), "Stopping...");
    EXPECT_TRUE(HmiTest::LogHas("Remote support start at user level 1"));
    EXPECT_TRUE(HmiTest::LogHas("Remote support stop at user level 1"));
}

TEST_F(PageSupportTest, RemoteAccessIsSwitchedByATechnicianOnlyAndLogged)
{
    Found();
    PageSupport page(quick);
    // With the tool found, the user level alone can cause the refusal below.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page.GetRemoteTool().installed; }));
    page.Command.SetValue("START");
    EXPECT_EQ(Tool().CountCalls(PageSupport::StartCommand()), 0);
    EXPECT_EQ(page.Command.GetValue(), "");
    EXPECT_TRUE(HmiTest::LogHas("Remote support start refused at user level 0: it needs user level 1"));

    // The needed level is a minimum: level 0 is refused above, and ADMIN, logged as level 2,
    // passes as TECH does at level 1.
    rig.Login(NUserManagement::ADMIN);
    page.Command.SetValue("START");
    EXPECT_EQ(Tool().CountCalls(PageSupport::StartCommand()), 1);
    EXPECT_TRUE(HmiTest::LogHas("Remote support start at user level 2"));
}

// The one rule of gated buttons: Start and Stop show disabled below the Tech level,
// and the input path refuses their press there before the page sees it.
TEST_F(PageSupportTest, StartAndStopShowDisabledBelowTheTechLevelWhereTheInputPathRefusesThem)
{
    Found();
    rig.RecordSends();
    PageSupport page(quick);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page.GetRemoteTool().installed; }));
    // The buttons below refer into this copy, so it must outlive them. It also stays as it was
    // taken, which is why the change after the login is checked through the recorded sends and not
    // through disable.value.
    const UxPageMessage body = page.Record().pageMessage;
    const std::string command = page.CommandValue().value_URI;
    const struct {
        const UxCommand& button;
        const char* action;
        const char* label;
    } buttons[] = {{body.buttonYes, "START", "Start Remote Support"}, {body.buttonNo, "STOP", "Stop Remote Support"}};
    for (const auto& expected : buttons) {
        SCOPED_TRACE(expected.action);
        EXPECT_EQ(expected.button.commandType, UxCommandType::SET_VALUE);
        // A press writes the action to the URI of the page's command, so rig.Input(command,
        // "START") below stands for pressing Start.
        EXPECT_EQ(expected.button.value_URI, command);
        EXPECT_EQ(expected.button.valueData.value, expected.action);
        EXPECT_EQ(expected.button.eventId, expected.action);
        EXPECT_EQ(expected.button.label.value, expected.label);
        EXPECT_TRUE(expected.button.disable.value) << "Base is below Tech";
    }

    rig.Input(command, "START");
    // This wording differs from the page's own "Remote support start refused", which tells the two
    // checks apart.
    ASSERT_TRUE(HmiTest::LogHas("Input for " + command + " refused: the button Start refuses"));
    // Input reaches the page by way of the broker, unlike a direct SetValue. Without this wait a
    // count of zero could just mean that the press had not arrived yet.
    ASSERT_TRUE(HmiToParamBroker::WaitUntilIdle(10000));
    EXPECT_EQ(Tool().CountCalls(PageSupport::StartCommand()), 0);

    rig.Login(NUserManagement::TECH);
    for (const auto& expected : buttons) {
        EXPECT_TRUE(rig.WaitForSend({expected.button.disable.value_URI, "false"})) << expected.action;
    }
    // Past the hold-back of repeated input to the command.
    rig.mClock->AdvanceMs(300);
    rig.Input(command, "START");
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return Tool().CountCalls(PageSupport::StartCommand()) == 1; }));
}

TEST_F(PageSupportTest, OnlyTheExactValuesSwitch)
{
    Found();
    rig.Login(NUserManagement::TECH);
    PageSupport page(quick);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page.GetRemoteTool().installed; }));
    // Level and tool are both in order, so only the value can stop these: wrong case, a space
    // before or after, or a command word inside a longer one. They are cleared like a valid
    // command.
    for (const char* value : {"start", "Start", "START ", " STOP", "stop", "STARTSTOP", "RESTART"}) {
        page.Command.SetValue(value);
        EXPECT_EQ(page.Command.GetValue(), "") << value;
    }
    EXPECT_EQ(Tool().CountCalls(PageSupport::StartCommand()) + Tool().CountCalls(PageSupport::StopCommand()), 0);
}

TEST_F(PageSupportTest, TheStatusTextIsNotTakenFromOutside)
{
    Found();
    Tool().SetOutput(PageSupport::StatusCommand(), "online\n");
    PageSupport page(quick);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page.GetRemoteTool().online; }));
    // Online without an ID: no pass writes the text, so only the input could.
    rig.Input("amqp://page_support_StatusText_Value", OFFLINE);
    EXPECT_TRUE(HmiTest::LogHas("Input for amqp://page_support_StatusText_Value refused"));
    // The text the page has before any pass writes one. Had the input been taken, OFFLINE would
    // still stand here.
    EXPECT_EQ(page.GetStatusText(), "(Unknown)");
}

TEST(PageSupportProcessExec, ReturnsTheWholeOutputOrNothing)
{
    EXPECT_EQ(PageSupport::ProcessExec({"printf", "one\ntwo\n"}), "one\ntwo\n");
    EXPECT_EQ(PageSupport::ProcessExec({"true"}), "");
    // A program that cannot start and an empty argument list give the same empty text as a silent
    // success, so a caller cannot tell them apart by the result.
    EXPECT_EQ(PageSupport::ProcessExec({"/nonexistent/anydesk", "--get-id"}), "");
    EXPECT_EQ(PageSupport::ProcessExec({}), "");
}

} // namespace
