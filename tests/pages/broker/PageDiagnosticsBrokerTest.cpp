// The diagnostics page on the broker: the published part tree, and a part command
// pressed on the UX server.
#include "cycle/NCycleCommand.h"
#include "cycle/NTracerCycleCommand.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/NMachineParts.h"
#include "machine/NScheduler.h"
#include "machine/NUserManagement.h"
#include "pages/PageDiagnostics.h"
#include "tests/pages/broker/CalibrationPagesOnBroker.h"
#include "tracer/NAxisPart.h"

using PagesOnBroker::CalibrationPagesOnBroker;

// The test creates simulated machine parts, hands them to the cycle and publishes the diagnostics
// page over them. It then logs in a technician, sends the carriage's stop button back through the
// broker and checks that the cycle received that very part command.
TEST_F(CalibrationPagesOnBroker, ThePartTreeAndAPartCommandFromTheUxServer)
{
    // The device listing is answered with an empty text, so the host's own input devices do not
    // matter.
    rig.mRunner->SetOutput({"ls", "/dev/input"}, "");
    NScheduler scheduler;
    NMachineParts parts(&scheduler);
    // Simulation is switched on before the parts are created.
    parts.mSimulationMode.SetValue(true);
    parts.CreateParts();
    cycle.mMachine.mParts = parts.GetParts();
    HmiCycleInterface hmi(cycle.mCycle.get());
    PageDiagnostics page(&parts);
    Connect();

    const UxPage shown = Published(page);
    EXPECT_EQ(shown.id, "diagnostic");
    ASSERT_EQ(shown.pageDataTree.listItems.size(), 5u);
    const UxDataTreeListItem& carriage = shown.pageDataTree.listItems[3];
    // The title confirms that index 3 is the carriage before its button is taken by position.
    EXPECT_EQ(carriage.itemUid, parts.GetCarraige()->GetTitle().ToString());
    const UxCommand& stop = carriage.tabs.at(2).groups.at(0).widgets.at(0).actionWidget;

    rig.Login(NUserManagement::TECH);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    NCycleCommand& command = cycle.mCycle->GetCommand();
    Send(stop.value_URI, stop.valueData.value);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::EXECUTE_PART_COMMAND);
    // The id only says that some part command is to run; comparing the pointer shows that it is
    // the carriage's stop.
    EXPECT_EQ(cycle.mCycle->GetTracerCommand().mPartCommandToRun, parts.GetCarraige()->mStop);
    Finish();
}
