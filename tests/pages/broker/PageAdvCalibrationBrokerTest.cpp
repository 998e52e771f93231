// The advanced calibration page on the broker: a carriage step and a test trace
// pressed on the UX server run on the tracer worker on the simulated board.
#include "machine/NMachineValues.h"
#include "machine/NUserManagement.h"
#include "pages/PageAdvCalibration.h"
#include "tests/pages/broker/CalibrationPagesOnBroker.h"
#include "tests/tracer/WorkerTestSupport.h"
#include "tracer/CommonTrace.h"
#include "tracer/TraceInterface.h"

#include <cstring>

using PagesOnBroker::CalibrationPagesOnBroker;

// Both presses use the URIs and values found in the published page, so the whole way from the page
// record to the board is covered.
TEST_F(CalibrationPagesOnBroker, CarriageStepAndTestTraceFromTheUxServer)
{
    TracerTest::WorkerOnSimulatedBoard board(false);
    TraceInterface& worker = board.Start();
    board.ModelCircleFrame();
    NMachineValues values;
    PageAdvCalibration page(&values, cycle.mStatus);
    Connect();

    const UxPage shown = Published(page);
    ASSERT_EQ(shown.pageDataTree.listItems.size(), 1u);
    const UxDataTreeTab& movement = shown.pageDataTree.listItems[0].tabs.at(3);
    const UxCommand& right = movement.groups.at(1).widgets.at(0).actionWidget;
    ASSERT_EQ(right.valueData.value, "CAL_MOVE_RIGHT");
    // Searched by value because its place in the tab is not fixed here. If nothing matches it
    // stays empty, and the assertion before its use stops the test.
    UxCommand metal;
    for (const UxWidgetGroup& group : shown.pageDataTree.listItems[0].tabs.at(1).groups) {
        for (const UxWidget& widget : group.widgets) {
            if (widget.__isset.actionWidget && widget.actionWidget.valueData.value == "CAL_TEST_FRAME_METAL") {
                metal = widget.actionWidget;
            }
        }
    }

    // The login takes effect later, so the presses wait until the level is reached.
    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    // Leaves only what the press below causes in the board's log.
    board.Board().ClearLog();
    Send(right.value_URI, right.valueData.value);
    // The page answers a press by setting its command back to the empty string.
    EXPECT_TRUE(Receives(right.value_URI, ""));
    // The board is read once the worker has taken what the page queued.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return page.CountQueued() == 1 && worker.GetQueueLength() == 0; }));
    EXPECT_EQ(board.Board().CountOf(16), 1u);

    ASSERT_EQ(metal.valueData.value, "CAL_TEST_FRAME_METAL");
    {
        // Clears the global job data, so the eyes and object checked below must come from this
        // trace.
        std::memset(&jobdata, 0, sizeof(jobdata));
        // Moves the clock past the input broker's hold-back before the second press.
        rig.mClock->AdvanceMs(1000);
        Send(metal.value_URI, metal.valueData.value);
        // The count is a running total: one for the carriage step, one for the trace. A trace
        // takes longer, hence the larger limit.
        ASSERT_TRUE(
            HmiTest::WaitUntil([&] { return page.CountQueued() == 2 && worker.GetQueueLength() == 0; }, 30000));
        EXPECT_EQ(board.Board().TraceStarts(), 2);
        EXPECT_EQ(jobdata.Eyes, EYES_BOTH);
        EXPECT_EQ(jobdata.TraceObject, OBJECT_FRAME);
    }
    // The page, values and board are locals and go before the fixture's destructor runs, so the
    // link must end here.
    Finish();
}
