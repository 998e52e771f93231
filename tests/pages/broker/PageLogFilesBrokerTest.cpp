// The log files menu as the UX server receives it, and its buttons pressed there.
#include "pages/PageLogFiles.h"
#include "tests/pages/broker/ServicePagesOnBroker.h"
#include "utils/NFolder.h"

#include <gtest/gtest.h>

namespace {

using PageLogFilesOnBroker = ServicePagesBroker::ServicePagesOnBroker;

// Both tests rest on this URI: the first checks that the published buttons carry it, the second
// sends its presses to it, so a press goes where a real button would write.
const std::string COMMAND_URI = "amqp://page_logfiles_Command_Value";

TEST_F(PageLogFilesOnBroker, FourButtonsWriteTheirFileIntoTheCommand)
{
    PageLogFiles page;
    Connect();
    // Published hands back a default UxPage when the record does not arrive in time, so a lost
    // publish shows as a wrong id below.
    const UxPage published = Published(page);

    EXPECT_EQ(published.id, "logs");
    EXPECT_EQ(page.CommandValue().value, "");
    EXPECT_EQ(page.CommandValue().value_URI, COMMAND_URI);
    ASSERT_TRUE(published.__isset.pageMenu);
    const UxPageMenu& menu = published.pageMenu;
    EXPECT_TRUE(menu.__isset.button3 && menu.__isset.button4);
    EXPECT_FALSE(menu.__isset.button5 || menu.__isset.button6 || menu.__isset.button7 || menu.__isset.button8 ||
                 menu.__isset.button9);
    // The pointers lead into the decoded record, which lives until the end of the test.
    struct Button {
        const UxCommand* button;
        const char* label;
        const char* value;
    };
    const Button buttons[] = {
        {&menu.button1, "Machine", "machine.log"},
        {&menu.button2, "Cycle", "cycle.log"},
        {&menu.button3, "Communication", "comm.log"},
        {&menu.button4, "Last Sent Job", "LAST_JOB"},
    };
    for (const Button& expected : buttons) {
        SCOPED_TRACE(expected.value);
        const UxCommand& button = *expected.button;
        EXPECT_EQ(button.commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(button.value_URI, COMMAND_URI);
        EXPECT_EQ(button.label.value, expected.label);
        EXPECT_EQ(button.valueData.value, expected.value);
        for (const UxString* icon : {&button.iconNormal, &button.iconDisabled, &button.iconRunning, &button.iconTouched}) {
            EXPECT_EQ(icon->value, "file://icons/manual.svg");
        }
    }
}

TEST_F(PageLogFilesOnBroker, APressOpensThatFileInTheViewer)
{
    PageLogFiles page;
    Connect();
    const std::string here = NFolder::GetCurrentWorkingDirectory();
    // The full argument list identifies a command: output is scripted for it and its calls are
    // counted by it, so a different path would leave the count at 0.
    const std::vector<std::string> comm = {"xdg-open", here + "/logs/comm.log"};
    const std::vector<std::string> job = {"xdg-open", here + "/temp/LastSentJob.job"};
    rig.mRunner->SetOutput(comm, "");
    rig.mRunner->SetOutput(job, "");

    Send(COMMAND_URI, "comm.log");
    // Input is handled on other threads, so the test polls for the call instead of checking once.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.mRunner->CountCalls(comm) == 1; }));
    // Input to one URI is held back for a while after the last one there.
    rig.mClock->AdvanceMs(1000);
    Send(COMMAND_URI, "LAST_JOB");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.mRunner->CountCalls(job) == 1; }));
    rig.mClock->AdvanceMs(1000);
    // A path from outside opens nothing, and nothing else is started.
    Send(COMMAND_URI, "../setup/password.xml");
    // The log entry is the sign that the refused input was handled; only then does the list of
    // calls say anything about it.
    ASSERT_TRUE(HmiTest::LogHas("names no log file"));
    // Joins the input's setter threads, so no call can be added while the list is read.
    StopInput();
    for (const auto& call : rig.mRunner->GetCalls()) {
        EXPECT_TRUE(call == comm || call == job || call == std::vector<std::string>{"/usr/bin/sync"}) << call.back();
    }
}

} // namespace
