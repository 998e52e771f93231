/*
 * Tests the user management dialog widget on top of the rig's own NUserManagement. A login is
 * played as the UX server would send it: selection, password and then the command, each through
 * Type(). The widget passes these on to the user management, and the results come back as sends
 * that the tests wait for. Further tests cover inputs that must be refused, a widget without a
 * user management, and what remains after a widget has gone.
 */
#include "hmi/NUxUserManagement.h"

#include "machine/NUserManagement.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string W = "amqp://pagehome_usr_Management__";
const std::string SELECTION = W + "UserSelection_Value";
const std::string PASSWORD = W + "Password_Value";
const std::string COMMAND = W + "Command_Value";
const std::string LEVEL = W + "UserLevel_Value";
const std::string ERROR_TEXT = W + "ErrorMsg_Value";
const std::string CHECK = W + "CheckResult_Value";
const std::string SHOW_ERROR = W + "ShowErrorMsg_Value";

class UserManagementWidgetTest : public ::testing::Test {
protected:
    UserManagementWidgetTest()
    {
        rig.RecordSends();
        widget = std::make_unique<NUxUserManagement>(&rig.Users(), "amqp://pagehome_usr");
    }
    ~UserManagementWidgetTest() override
    {
        // No setter of the UX server's input may still run in the widget.
        rig.Quiet();
        widget.reset();
    }

    // Inputs of one URI 250 ms apart at least, as the UX server spaces them.
    void Type(const std::string& uri, const std::string& value)
    {
        rig.Input(uri, value);
        // Moves the rig's clock instead of sleeping: 300 ms is past the 250 ms spacing, so the
        // next input on the same URI counts as a separate one.
        rig.mClock->AdvanceMs(300);
    }

    // Declared before the widget and so destroyed after it; the widget points into the rig's user
    // management.
    HmiTest::HmiRig rig;
    std::unique_ptr<NUxUserManagement> widget;
};

TEST_F(UserManagementWidgetTest, RecordCarriesTheDialogUnderTheWidgetsUris)
{
    const UxUserManagement record = widget->Record();
    EXPECT_EQ(record.header.value, "User Management");
    EXPECT_EQ(record.header.value_URI, W + "UserManagement_Value");
    ASSERT_EQ(record.userSelection.items.size(), 3u);
    EXPECT_EQ(record.userSelection.currentUID.value_URI, SELECTION);
    // The key pad entry is an optional field of the record: its value only reaches the UX server
    // if it is also marked as set.
    EXPECT_TRUE(record.input.__isset.keyPadEntry);
    EXPECT_TRUE(record.input.keyPadEntry.value);
    EXPECT_EQ(record.input.currentValue.value_URI, PASSWORD);
    // Both buttons write to the same command URI, and only the text, VERIFY or CLOSE, tells them
    // apart.
    EXPECT_EQ(record.buttonOk.valueData.value, "VERIFY");
    EXPECT_EQ(record.buttonOk.value_URI, COMMAND);
    EXPECT_EQ(record.buttonCancel.valueData.value, "CLOSE");
    EXPECT_EQ(record.buttonCancel.value_URI, COMMAND);
    EXPECT_EQ(record.currentUserLevel.value_URI, LEVEL);
    EXPECT_EQ(record.errorMessage.value_URI, ERROR_TEXT);
    EXPECT_EQ(record.checkResult.value_URI, CHECK);
    EXPECT_EQ(record.showErrorMessage.value_URI, SHOW_ERROR);
}

TEST_F(UserManagementWidgetTest, TechWithTheRightCodeRaisesTheLevelAndTheCodeNeverGoesBack)
{
    // The command comes last, because VERIFY checks the selection and the code that are there when
    // it arrives.
    Type(SELECTION, "1");
    Type(PASSWORD, "418273");
    Type(COMMAND, "VERIFY");
    EXPECT_TRUE(rig.WaitForSend({LEVEL, "1"}));
    EXPECT_TRUE(rig.WaitForSend({ERROR_TEXT, "Credentials Accepted"}));
    EXPECT_TRUE(rig.WaitForSend({CHECK, "true"}));
    EXPECT_TRUE(rig.WaitForSend({PASSWORD, ""}));
    EXPECT_EQ(rig.Users().GetCurrentLevel(), NUserManagement::TECH);
    // The entry only ever hears of its emptying.
    EXPECT_EQ(rig.SentOn(PASSWORD), std::vector<std::string>{""});
    // Looks through the sends of every URI, since the code could also leak inside another text
    // such as the error message.
    for (const auto& sent : rig.Sends()) {
        EXPECT_EQ(sent.second.find("418273"), std::string::npos) << sent.first;
    }
}

TEST_F(UserManagementWidgetTest, AWrongCodeKeepsTheLevel)
{
    Type(SELECTION, "2");
    Type(PASSWORD, "000000");
    Type(COMMAND, "VERIFY");
    EXPECT_TRUE(rig.WaitForSend({ERROR_TEXT, "Invalid Credentials"}));
    EXPECT_TRUE(rig.WaitForSend({PASSWORD, ""}));
    EXPECT_EQ(rig.Users().GetCurrentLevel(), NUserManagement::BASE);
    // Checked after the error text and the emptied entry have arrived, when the command has been
    // handled. The level did not change, so it is not published.
    EXPECT_TRUE(rig.SentOn(LEVEL).empty());
}

TEST_F(UserManagementWidgetTest, LevelAndCheckResultsAreNotTakenFromTheUxServer)
{
    // Each is only shown: the input is refused and answered with the value shown.
    const std::vector<std::string> shown = {LEVEL, CHECK, ERROR_TEXT, SHOW_ERROR, W + "UserManagement_Value"};
    // Drops what was sent before, so that whatever shows up on these URIs below is an answer to
    // the input.
    rig.ClearSends();
    for (const std::string& uri : shown) {
        // Each input differs from the value shown, otherwise an accepted input could not be told
        // from a refused one.
        rig.Input(uri, uri == LEVEL ? "2" : "true");
    }
    for (const std::string& uri : shown) {
        EXPECT_TRUE(HmiTest::WaitUntil([&] { return !rig.SentOn(uri).empty(); })) << uri;
        for (const std::string& answer : rig.SentOn(uri)) {
            EXPECT_NE(answer, uri == LEVEL ? "2" : "true") << uri;
        }
    }
    EXPECT_EQ(rig.Users().GetCurrentLevel(), NUserManagement::BASE);
    EXPECT_EQ(rig.Users().mUserLevel.GetValue(), NUserManagement::BASE);
    EXPECT_FALSE(rig.Users().mCheckResult.mValue);
}

TEST_F(UserManagementWidgetTest, CloseReachesTheCommandAndChecksNothing)
{
    // Starts from a raised level: from BASE, a CLOSE that wrongly reset the level would go
    // unnoticed.
    rig.Login(NUserManagement::TECH);
    // Attached before the input is sent, so the change of the command cannot be missed.
    HmiTest::Recorder commands(rig.Users().mCommand, [&] { return rig.Users().mCommand.GetValue(); });
    Type(COMMAND, "CLOSE");
    ASSERT_TRUE(commands.WaitForCount(1));
    EXPECT_EQ(rig.Users().GetCurrentLevel(), NUserManagement::TECH);
}

TEST(UserManagementWidgetUnbound, WithoutTheUserManagementNothingIsBound)
{
    HmiTest::HmiRig rig;
    NUxUserManagement widget(nullptr, "amqp://pagehome_usr");
    EXPECT_FALSE(widget.Record().__isset.header);
    EXPECT_FALSE(rig.In().IsWatched(PASSWORD));
}

TEST(UserManagementWidgetLifetime, GoneWidgetLeavesTheUserManagement)
{
    HmiTest::HmiRig rig;
    // Taken as a baseline, because the level may have other observers than the widget.
    const int before = rig.Users().mUserLevel.CountObservers();
    { NUxUserManagement widget(&rig.Users(), "amqp://pagehome_usr"); }
    EXPECT_EQ(rig.Users().mUserLevel.CountObservers(), before);
    // Changes the level once the widget is gone; an observer left behind would be called on a
    // destroyed object here.
    rig.Login(NUserManagement::TECH);
    EXPECT_EQ(rig.Users().GetCurrentLevel(), NUserManagement::TECH);
}

} // namespace
