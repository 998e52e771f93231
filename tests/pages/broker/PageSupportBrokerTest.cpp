// The support page as the UX server receives it, its status text following the
// remote-support tool, and its buttons pressed there.
#include "pages/PageSupport.h"
#include "tests/pages/broker/ServicePagesOnBroker.h"

#include <gtest/gtest.h>

namespace {

using PageSupportOnBroker = ServicePagesBroker::ServicePagesOnBroker;

// The target of both the Start and Stop buttons; what is sent here tells them apart.
const std::string COMMAND_URI = "amqp://page_support_Command_Value";
const std::string STATUS_URI = "amqp://page_support_StatusText_Value";

TEST_F(PageSupportOnBroker, TheMessageCarriesTheStatusTextAndThreeButtons)
{
    PageSupport page;
    Connect();
    const UxPage published = Published(page);

    EXPECT_EQ(published.id, "support");
    EXPECT_EQ(page.CommandValue().value, "");
    EXPECT_EQ(page.CommandValue().value_URI, COMMAND_URI);
    ASSERT_TRUE(published.__isset.pageMessage);
    EXPECT_FALSE(published.__isset.pageMenu || published.__isset.pageDataTree);
    const UxPageMessage& message = published.pageMessage;
    // The text the page starts with, before a look at the tool has replaced it.
    EXPECT_EQ(message.text.value, "(Unknown)");
    EXPECT_EQ(message.text.value_URI, STATUS_URI);
    EXPECT_FALSE(message.__isset.buttonOk || message.__isset.image || message.__isset.stringInput);

    const struct {
        const UxCommand* button;
        const char* label;
        const char* value;
    } switches[] = {{&message.buttonYes, "Start Remote Support", "START"},
                    {&message.buttonNo, "Stop Remote Support", "STOP"}};
    for (const auto& expected : switches) {
        SCOPED_TRACE(expected.value);
        const UxCommand& button = *expected.button;
        EXPECT_EQ(button.commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(button.label.value, expected.label);
        // The same word goes out as event id and as value data, so START or STOP can be read from
        // either.
        EXPECT_EQ(button.eventId, expected.value);
        EXPECT_EQ(button.valueData.value, expected.value);
        EXPECT_EQ(button.value_URI, COMMAND_URI);
    }
    EXPECT_TRUE(message.__isset.buttonYes && message.__isset.buttonNo && message.__isset.buttonCancel);
    EXPECT_EQ(message.buttonCancel.commandType, UxCommandType::CHANGE_PAGE);
    EXPECT_EQ(message.buttonCancel.label.value, "Back");
    EXPECT_EQ(message.buttonCancel.newPageId, "back");
    // Back changes the page and writes nothing, so unlike the other two buttons it has no URI.
    EXPECT_FALSE(message.buttonCancel.__isset.value_URI);
}

TEST_F(PageSupportOnBroker, TheStatusFollowsTheToolAndStartRunsTheService)
{
    NScriptedCommandRunner& tool = *rig.mRunner;
    // The tool's answers are scripted before the page is built, as the page may begin asking as
    // soon as it exists. The command that finds the tool is left without an answer for now.
    tool.SetOutput(PageSupport::StatusCommand(), "online\n");
    tool.SetOutput(PageSupport::IdCommand(), "123 456 789\n");
    tool.SetOutput(PageSupport::StartCommand(), "");
    PageSupport::Settings quick;
    // A short pass lets the page look at the tool many times within the waits below.
    quick.mPassMs = 20;
    PageSupport page(quick);
    Connect();

    // Nothing has been scripted for the find command yet, so the tool counts as missing; the next
    // line supplies a path and a later pass picks it up.
    EXPECT_TRUE(Receives(STATUS_URI, "No remote support tool installed"));
    tool.SetOutput(PageSupport::FindToolCommand(), "/usr/bin/anydesk\n");
    // The line break at the end belongs to the ID command's output, which goes into the status
    // text unchanged.
    EXPECT_TRUE(Receives(STATUS_URI, "Anydesk Online, ID = 123 456 789\n"));
    // Taken once the tool has been found, so an equal count at the end proves that the passes in
    // between did not search again.
    const int looked = tool.CountCalls(PageSupport::FindToolCommand());

    // Online without an ID keeps the status, so the start's own text stays.
    tool.SetResult(PageSupport::IdCommand(), NCommandResult());
    const int asked = tool.CountCalls(PageSupport::IdCommand());
    // Two further calls are needed, not one: with 5 calls counted, the wait ends at 7. By then the
    // pass that made call 6 is over, so no status from the old ID can still arrive and cover the
    // start's text.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return tool.CountCalls(PageSupport::IdCommand()) > asked + 1; }));
    rig.Login(NUserManagement::TECH);
    Send(COMMAND_URI, "START");
    EXPECT_TRUE(Receives(STATUS_URI, "Starting..."));
    EXPECT_TRUE(Receives(COMMAND_URI, ""));
    // Ends the input's threads before the counts are read, so the start's call is complete and a
    // second one would have been seen.
    StopInput();
    EXPECT_EQ(tool.CountCalls(PageSupport::StartCommand()), 1);
    EXPECT_EQ(tool.CountCalls(PageSupport::FindToolCommand()), looked) << "a tool found is not looked for again";
}

} // namespace
