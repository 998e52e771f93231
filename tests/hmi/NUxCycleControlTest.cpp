/*
 * Tests the cycle control widget against a real NCycleStatus, with the rig standing between the
 * widget and the UX server. Most tests set flags, state or times on the status, call CountOnce()
 * in place of the time thread, and then read the status or wait for the text sent on a URI. Sends
 * arrive asynchronously, so an expected one is waited for. Two tests outside the fixture build
 * their own widget: one with a short period to see the thread count, one without a status.
 */
#include "hmi/NUxCycleControl.h"

#include "cycle/NCycleStatus.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Must stand above the URIs built from it: namespace-scope strings in one file are initialised
// from top to bottom.
const std::string PREFIX = "amqp://page_cyclemessage_cyclecontrol";
const std::string COMMAND_URI = "amqp://system_Command_Value";
const std::string ELAPSED = PREFIX + "_CYCLE_ELAPSED_TIME_ElapsedTime_Value";
const std::string ESTIMATED = PREFIX + "_CYCLE_ESTIMATED_TIME_EstimatedCycleTime_Value";
const std::string PROGRESS = PREFIX + "_CYCLE_PROGRESS_ProgressPercent_Value";
const std::string START_DISABLE = PREFIX + "_CYCLE_START_CanBeStarted_Value";
const std::string PAUSE_DISABLE = PREFIX + "_CYCLE_PAUSE_CanBePaused_Value";
const std::string STOP_DISABLE = PREFIX + "_CYCLE_STOP_CanBeStopped_Value";

// A widget whose time thread never counts by itself: the test counts.
class CycleControlTest : public ::testing::Test {
protected:
    CycleControlTest()
    {
        rig.RecordSends();
        control = std::make_unique<NUxCycleControl>(PREFIX, COMMAND_URI, &status, std::chrono::hours(1));
    }
    ~CycleControlTest() override
    {
        // No setter of the UX server's input may still run in the widget.
        rig.Quiet();
        control.reset();
    }

    // Members are destroyed in reverse order, so the rig and the status outlive the widget that
    // holds a pointer to the status.
    HmiTest::HmiRig rig;
    NCycleStatus status;
    std::unique_ptr<NUxCycleControl> control;
};

TEST_F(CycleControlTest, ButtonsWriteTheirCommandTextsAndAreEnabledExactlyWhenAllowed)
{
    const UxCycleControl record = control->Record();
    // ASSERT rather than EXPECT, because the loop below indexes three commands and must not run on
    // a shorter list.
    ASSERT_EQ(record.commands.size(), 3u);
    const char* texts[] = {"CYCLE_START", "CYCLE_PAUSE", "CYCLE_STOP"};
    const char* normal[] = {"file://icons/start_act.svg", "file://icons/resume_act.svg", "file://icons/stop_act.svg"};
    const char* disabled[] = {"file://icons/start_dis.svg", "file://icons/pause_dis.svg", "file://icons/stop_dis.svg"};
    const std::string disableUris[] = {START_DISABLE, PAUSE_DISABLE, STOP_DISABLE};
    for (size_t i = 0; i < 3; ++i) {
        const UxCommand& command = record.commands[i];
        EXPECT_EQ(command.commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(command.value_URI, COMMAND_URI);
        EXPECT_EQ(command.label.value, texts[i]);
        EXPECT_EQ(command.valueData.value, texts[i]);
        EXPECT_TRUE(command.visible.value);
        EXPECT_EQ(command.iconNormal.value, normal[i]);
        EXPECT_EQ(command.iconDisabled.value, disabled[i]);
        EXPECT_EQ(command.disable.value_URI, disableUris[i]);
    }
    // Start and pause may be used at first, stop may not.
    EXPECT_FALSE(record.commands[0].disable.value);
    EXPECT_FALSE(record.commands[1].disable.value);
    EXPECT_TRUE(record.commands[2].disable.value);

    // The URIs are named after the permission but carry its opposite, the disable flag:
    // CanBeStopped true goes out as "false", CanBeStarted false as "true".
    status.CanBeStopped.SetValue(true);
    status.CanBeStarted.SetValue(false);
    EXPECT_TRUE(rig.WaitForSend({STOP_DISABLE, "false"}));
    EXPECT_TRUE(rig.WaitForSend({START_DISABLE, "true"}));
    // CanBePaused was not touched, so its URI must stay silent; a change of one flag does not
    // resend the others.
    EXPECT_TRUE(rig.SentOn(PAUSE_DISABLE).empty());
}

TEST_F(CycleControlTest, FlagsAreNotTakenFromTheUxServer)
{
    // Read as disable values, these two inputs would flip both flags from their initial state, so
    // an accepted input would show below.
    rig.Input(START_DISABLE, "true");
    rig.Input(STOP_DISABLE, "false");
    // Input is handled asynchronously. Without waiting for both refusals, the checks below could
    // pass just because nothing had arrived yet.
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return rig.In().CountIgnored() == 2; }));
    EXPECT_TRUE(status.CanBeStarted.mValue);
    EXPECT_FALSE(status.CanBeStopped.mValue);
}

TEST_F(CycleControlTest, ElapsedSecondsCountWhileTheCycleRunsAndDriveTheProgress)
{
    status.CycleState.SetValue("TRACE");
    status.EstimatedCycleTime.SetValue(60);
    // Each call adds one second: 15 of the estimated 60 seconds make 15 / 60 * 100 = 25 percent.
    for (int i = 0; i < 15; ++i) {
        control->CountOnce();
    }
    EXPECT_EQ(status.ElapsedTime.GetValue(), 15);
    EXPECT_DOUBLE_EQ(control->Progress().GetValue(), 25.0);
    EXPECT_TRUE(rig.WaitForSend({PROGRESS, "25.000000"}));
    EXPECT_TRUE(rig.WaitForSend({ELAPSED, "15"}));

    // In this state a count leaves the elapsed time where it is, so 15 stays 15.
    status.CycleState.SetValue("PAUSE_PHASE");
    control->CountOnce();
    EXPECT_EQ(status.ElapsedTime.GetValue(), 15);
}

// The cycle's thread writes the estimate (READY clears it) while the message page
// sets what the widget shows on its own thread: both meet under the wrappers' locks.
TEST_F(CycleControlTest, TheEstimateWrittenByTheCycleMeetsTheShownValuesUnderOneLock)
{
    std::thread cycle([&] {
        for (int round = 0; round < 500; ++round) {
            // Alternates between a set and a cleared estimate, so the widget's side meets both
            // while it sets and counts.
            status.EstimatedCycleTime.SetValue(round % 2 == 0 ? 60 : 0);
            status.ElapsedTime.SetValue(round % 7);
        }
    });
    NUxCycleControl::Shown shown;
    for (int round = 0; round < 500; ++round) {
        shown.mEstimated = round % 3;
        shown.mElapsed = round % 5;
        control->SetShown(shown);
        control->CountOnce();
    }
    // The last SetShown() must come after the join, or a late write of the cycle thread could
    // replace the zeros that are checked.
    cycle.join();
    control->SetShown(NUxCycleControl::Shown{});
    EXPECT_EQ(control->Record().estimatedTotalTimeSec.value, 0);
    EXPECT_EQ(control->Record().elapsedTimeSec.value, 0);
}

TEST_F(CycleControlTest, AnOvertakenEstimateIsClearedAndTheCountEnds)
{
    status.CycleState.SetValue("TRACE");
    status.EstimatedCycleTime.SetValue(60);
    // The elapsed time already equals the estimate of 60, so the next count finds the estimate
    // used up and clears it, which also takes the progress to 0.
    status.ElapsedTime.SetValue(60);
    control->CountOnce();
    EXPECT_EQ(status.EstimatedCycleTime.GetValue(), 0);
    EXPECT_DOUBLE_EQ(control->Progress().GetValue(), 0.0);
    // With the estimate now at 0, this count leaves the elapsed time at 0 too, although the state
    // is still a running one.
    control->CountOnce();
    EXPECT_EQ(status.ElapsedTime.GetValue(), 0);
    EXPECT_TRUE(rig.WaitForSend({ESTIMATED, "0"}));
    EXPECT_TRUE(rig.WaitForSend({ELAPSED, "0"}));
}

TEST_F(CycleControlTest, WithoutAnEstimateNothingCountsAndNothingIsSent)
{
    status.CycleState.SetValue("TRACE");
    for (int i = 0; i < 3; ++i) {
        control->CountOnce();
    }
    // The state alone does not start the count: the estimate was left at its initial value, so
    // three calls change nothing and publish nothing.
    EXPECT_EQ(status.ElapsedTime.GetValue(), 0);
    EXPECT_TRUE(rig.SentOn(ELAPSED).empty());
    EXPECT_TRUE(rig.SentOn(PROGRESS).empty());
}

TEST(CycleControlThread, CountsOnItsOwnThreadAndStopsWithTheWidget)
{
    HmiTest::HmiRig rig;
    rig.RecordSends();
    NCycleStatus status;
    status.CycleState.SetValue("TRACE");
    // Far beyond what can be counted here: at 5 ms a count, reaching it would take 5000 seconds,
    // so the estimate is not overtaken during the test.
    status.EstimatedCycleTime.SetValue(1000000);
    {
        // The inner scope ends the widget, and with it its thread, before the status is read below
        // and before the status itself goes.
        NUxCycleControl control(PREFIX, COMMAND_URI, &status, std::chrono::milliseconds(5));
        // Sends of one URI are coalesced: any count from 3 on will do.
        EXPECT_TRUE(HmiTest::WaitUntil([&] {
            const std::vector<std::string> sent = rig.SentOn(ELAPSED);
            // The empty check comes first because back() on an empty vector is undefined.
            return !sent.empty() && std::stoi(sent.back()) >= 3;
        }));
    }
    // A lower bound only, since the thread may count on between the successful poll and the end of
    // the widget.
    EXPECT_GE(status.ElapsedTime.GetValue(), 3);
}

TEST(CycleControlUnbound, WithoutAStatusTheRecordIsFixed)
{
    HmiTest::HmiRig rig;
    NUxCycleControl control(PREFIX, COMMAND_URI, nullptr);
    const UxCycleControl record = control.Record();
    ASSERT_EQ(record.commands.size(), 3u);
    // Without a status the URIs stop at the element's name; the "_CanBeStarted_Value" part belongs
    // to a bound parameter.
    EXPECT_EQ(record.commands[0].disable.value_URI, PREFIX + "_CYCLE_START");
    EXPECT_EQ(record.commands[2].disable.value_URI, PREFIX + "_CYCLE_STOP");
    for (const UxCommand& command : record.commands) {
        EXPECT_FALSE(command.disable.value);
        // The active icons used with a status all contain "_act", so this shows that none of them
        // is set here.
        EXPECT_EQ(command.iconNormal.value.find("_act"), std::string::npos);
    }
    EXPECT_EQ(record.processName.value_URI, PREFIX + "_CYCLE_NAME");
    EXPECT_EQ(record.elapsedTimeSec.value, 0);
    EXPECT_EQ(record.progressPercent.value_URI, PREFIX + "_CYCLE_PROGRESS");
    EXPECT_TRUE(record.warningAlarm.acknowledged.value);
    EXPECT_EQ(record.warningAlarm.type, 0);
}

} // namespace
