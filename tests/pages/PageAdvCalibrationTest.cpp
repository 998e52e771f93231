/*
 * Drives the advanced calibration page and checks what a simulated tracer board receives from it.
 * A press ends either as a refusal, which the page keeps as text, or as commands queued to the
 * worker thread, so the tests let that queue drain before they read the board. The global job data
 * is shared with the worker and is set up while no trace runs. Most tests log in at the TECH level
 * first, because the page refuses its actions below it.
 */
#include "machine/NMachineValues.h"
#include "machine/NUserManagement.h"
#include "pages/PageAdvCalibration.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tests/tracer/WorkerTestSupport.h"
#include "tracer/CommonTrace.h"
#include "tracer/TracerRecords.h"
#include "tracer/TraceInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string COMMAND_URI = "amqp://page_adv_calibration_Command_Value";
// Board commands of the carriage steps.
constexpr uint8_t BOARD_RIGHT = 16;
constexpr uint8_t BOARD_LEFT = 17;

// The tracer worker on the simulated board with the machine values bound to its
// core, the cycle status, and the page on them.
class PageAdvCalibrationTest : public testing::Test {
protected:
    // The page takes plain pointers to the machine values and the cycle status, so both exist
    // before it. The worker is started ahead of the values, which bind to its core.
    PageAdvCalibrationTest()
    {
        rig.RecordSends();
        worker = &board.Start();
        values = std::make_unique<NMachineValues>();
        page = std::make_unique<PageAdvCalibration>(values.get(), cycle.mStatus);
    }
    ~PageAdvCalibrationTest() override
    {
        // The setter threads are done only once the broker has joined them.
        rig.Quiet();
        // The page goes before the values it points to. Both go only after the quiet above, while
        // the rig and the board, declared earlier, still stand.
        page.reset();
        values.reset();
    }
    // The page's action, as its command string receives it.
    void Press(const std::string& value) { page->GetCommand().SetValue(value); }
    // Used as a barrier before the board is read. It gives false if the queue is still not empty
    // after 30 seconds, so callers assert on it.
    bool Idle()
    {
        return HmiTest::WaitUntil([&] { return worker->GetQueueLength() == 0; }, 30000);
    }
    // Counts tabs from 0, while the page's own tabIndex starts at 1: Tab(3) is "RLMovement#4". A
    // missing tab throws from at() instead of being read past the end.
    const UxDataTreeTab& Tab(size_t at) { return page->pageDataTree.listItems.at(0).tabs.at(at); }

    HmiTest::HmiRig rig;
    CycleTest::CycleRig cycle;
    TracerTest::WorkerOnSimulatedBoard board{false};
    TraceInterface* worker = nullptr;
    std::unique_ptr<NMachineValues> values;
    std::unique_ptr<PageAdvCalibration> page;
};

} // namespace

TEST_F(PageAdvCalibrationTest, TheMachineValuesAsOneItemWithATabPerSubGroup)
{
    EXPECT_EQ(page->id, "advcalibration");
    EXPECT_EQ(page->pageDataTree.selectedItemUid.value_URI, "amqp://page_adv_calibration_selectedItemUid");
    ASSERT_EQ(page->pageDataTree.listItems.size(), 1u);
    const UxDataTreeListItem& item = page->pageDataTree.listItems[0];
    EXPECT_EQ(item.itemLabel.value, "MachineValues");
    EXPECT_EQ(item.itemUid, "1");
    EXPECT_EQ(item.itemIndex, 1);
    EXPECT_TRUE(item.itemVisible.value);
    EXPECT_EQ(item.selectedTabUid.value_URI, "amqp://page_adv_calibration_MachineValues_selectedtabUid");
    std::vector<std::string> tabs;
    for (const UxDataTreeTab& tab : item.tabs) {
        tabs.push_back(tab.tabUid + "#" + std::to_string(tab.tabIndex));
        ASSERT_FALSE(tab.groups.empty());
        // Group numbers start from the tab's number, so tab 4 has the groups 4 and 5.
        EXPECT_EQ(tab.groups[0].groupIndex, static_cast<int16_t>(tab.tabIndex));
        EXPECT_EQ(tab.groups[0].col, widgetGroupUseCol::FIRST_COL);
        if (tab.groups.size() > 1) {
            EXPECT_EQ(tab.groups[1].groupIndex, static_cast<int16_t>(tab.tabIndex + 1));
            EXPECT_EQ(tab.groups[1].col, widgetGroupUseCol::SECOND_COL);
        }
    }
    EXPECT_EQ(tabs, (std::vector<std::string>{"Calibration#1", "FrameBias#2", "PatternBias#3", "RLMovement#4"}));
    EXPECT_EQ(Tab(0).groups[0].widgets[0].intWidget.currentValue.value_URI,
              "amqp://page_adv_calibration_MachineValues_Calibration_root__RFrameBevelPos_Value");

    // Five values in the first column, the two carriage buttons in the second,
    // writing into the page's command string.
    const UxDataTreeTab& movement = Tab(3);
    ASSERT_EQ(movement.groups.size(), 2u);
    ASSERT_EQ(movement.groups[0].widgets.size(), 5u);
    for (size_t at = 0; at < 5; ++at) {
        EXPECT_EQ(movement.groups[0].widgets[at].index, static_cast<int16_t>(at));
    }
    ASSERT_EQ(movement.groups[1].widgets.size(), 2u);
    const UxCommand& right = movement.groups[1].widgets[0].actionWidget;
    // Widget numbers run on across the columns: 0 to 4 in the first group, then 5 and 6 here.
    EXPECT_EQ(movement.groups[1].widgets[0].index, 5);
    EXPECT_EQ(movement.groups[1].widgets[1].index, 6);
    EXPECT_EQ(right.value_URI, COMMAND_URI);
    EXPECT_EQ(right.valueData.value, "CAL_MOVE_RIGHT");
    EXPECT_EQ(movement.groups[1].widgets[1].actionWidget.valueData.value, "CAL_MOVE_LEFT");
}

// Below the Tech level the carriage buttons show disabled and the input path refuses
// their press; what writes the command otherwise is refused by the page itself.
TEST_F(PageAdvCalibrationTest, ACarriageStepFromTheUxServerMovesOnlyForATechnician)
{
    // These are copies from before the login. Afterwards only their URIs are used, and the new
    // state is read from what was sent.
    const UxCommand right = Tab(3).groups[1].widgets[0].actionWidget;
    const UxCommand left = Tab(3).groups[1].widgets[1].actionWidget;
    EXPECT_TRUE(right.disable.value);
    EXPECT_TRUE(left.disable.value);
    board.Board().ClearLog();
    rig.Input(COMMAND_URI, "CAL_MOVE_RIGHT");
    ASSERT_TRUE(HmiTest::LogHas("Input for " + COMMAND_URI + " refused: the button MoveCarRightButton refuses"));
    // Without this wait the empty refusal below could merely mean that the input was still on its
    // way.
    ASSERT_TRUE(HmiToParamBroker::WaitUntilIdle(10000));
    EXPECT_EQ(page->GetLastRefusal(), "") << "the press never reached the page";
    Press("CAL_MOVE_RIGHT");
    EXPECT_EQ(page->GetLastRefusal(), "REFUSED_USER_LEVEL");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(board.Board().CountOf(BOARD_RIGHT), 0u);
    EXPECT_EQ(page->CountQueued(), 0u);

    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    EXPECT_TRUE(rig.WaitForSend({right.disable.value_URI, "false"}));
    EXPECT_TRUE(rig.WaitForSend({left.disable.value_URI, "false"}));
    rig.mClock->AdvanceMs(1000);
    // The direct press above may have sent an empty command too. Clearing here ties the empty send
    // awaited at the end to this press.
    rig.ClearSends();
    rig.Input(COMMAND_URI, "CAL_MOVE_LEFT");
    // The board is read once the worker has taken what the page queued.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page->CountQueued() == 1; }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(board.Board().CountOf(BOARD_LEFT), 1u);
    EXPECT_EQ(page->GetCommand().GetValue(), "");
    // Cleared at once, so that the same button can be pressed again.
    EXPECT_TRUE(rig.WaitForSend({COMMAND_URI, ""}));
}

TEST_F(PageAdvCalibrationTest, ATestTraceResetsThenTracesWithItsJobBytes)
{
    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    board.ModelCircleFrame();
    // Zeroed so that the eyes and the box size checked below can only come from this trace.
    std::memset(&jobdata, 0, sizeof(jobdata));
    board.Board().ClearLog();

    Press("CAL_TEST_FRAME_METAL");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(page->GetLastRefusal(), "");
    // tempjobdata holds what the page asks for, jobdata what the trace delivers. Asking for both
    // eyes is what makes two trace starts.
    EXPECT_EQ(tempjobdata.Eyes, EYES_BOTH);
    EXPECT_EQ(tempjobdata.FrameType, 1);
    EXPECT_EQ(tempjobdata.TraceObject, OBJECT_FRAME);
    EXPECT_EQ(board.Board().TraceStarts(), 2) << "both eyes";
    EXPECT_EQ(jobdata.Eyes, EYES_BOTH);
    EXPECT_NEAR(jobdata.RightEye.Abox, 5000, 5);
}

TEST_F(PageAdvCalibrationTest, NoTestTraceAfterAFailedReset)
{
    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    // Zeroed so that job bytes written for a pattern would show: TraceObject must still read
    // OBJECT_FRAME at the end.
    std::memset(&tempjobdata, 0, sizeof(tempjobdata));
    board.Board().ClearLog();
    // Failing writes make the reset ahead of the trace fail, and the trace must then not start.
    board.Board().SetWriteFails(true);

    Press("CAL_TEST_PATTERN_PATTERN");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(page->GetLastRefusal(), "RESET_FAILED");
    EXPECT_EQ(board.Board().TraceStarts(), 0);
    EXPECT_EQ(tempjobdata.TraceObject, OBJECT_FRAME) << "the job data stays as it was";
    board.Board().SetWriteFails(false);
}

TEST_F(PageAdvCalibrationTest, NothingIsQueuedWhileTheWorkerIsBusy)
{
    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    board.ModelCircleFrame();
    // The hanging trace keeps the worker busy for as long as the test needs, until the stop flag
    // is set below.
    board.Board().SetTraceHangsAfter(20);
    // Set before the trace starts: the worker reads the job data while it traces.
    tempjobdata.FrameType = 9;
    const auto trace = TracerTest::Command(TraceInterface::TRACE, 2);
    // This has to return while the trace still hangs, as the presses below need a busy worker.
    worker->ExecuteCommand(trace, false);

    Press("CAL_TEST_FRAME_PLASTIC");
    EXPECT_EQ(page->GetLastRefusal(), "REFUSED_TRACER_BUSY");
    EXPECT_EQ(tempjobdata.FrameType, 9) << "not written under a running trace";
    Press("CAL_MOVE_RIGHT");
    EXPECT_EQ(page->GetLastRefusal(), "REFUSED_TRACER_BUSY");
    // Ends the hanging trace. Without it Idle would use up its 30 seconds and fail.
    worker->mStopFlag.store(true);
    ASSERT_TRUE(Idle());
}

TEST_F(PageAdvCalibrationTest, OnlyCalActionsWithACycleStatusReachTheWorker)
{
    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    board.Board().ClearLog();
    Press("MOVE_RIGHT");
    // A second page on the same values, but without a cycle status. The TECH login holds here too,
    // so the user level cannot be what stops the step, and the command is still cleared.
    PageAdvCalibration withoutStatus(values.get(), nullptr);
    withoutStatus.GetCommand().SetValue("CAL_MOVE_RIGHT");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(board.Board().CountOf(BOARD_RIGHT), 0u);
    EXPECT_EQ(withoutStatus.GetCommand().GetValue(), "");

    // An unknown action resets the board and does nothing more.
    Press("CAL_");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(board.Board().CountOf(BOARD_RIGHT), 0u);
    EXPECT_EQ(board.Board().TraceStarts(), 0);
}

TEST_F(PageAdvCalibrationTest, AnEditReachesTheValueTheCoreAndItsSetupFile)
{
    const std::string uri = "amqp://page_adv_calibration_MachineValues_Calibration_root__RFrameBevelPos_Value";
    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    // Kept for comparison, since the setup file is written by the worker at some time after the
    // edit.
    const std::vector<uint8_t> before = TracerTest::StoredSetup();

    rig.Input(uri, "900");
    // The widget sends the value back once the parameter holds it.
    ASSERT_TRUE(rig.WaitForSend({uri, "900"}));
    EXPECT_EQ(unpackedSetup.RFrameBevelPos, 900);
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return Idle() && TracerTest::StoredSetup() != before; }));
}
