// The production page on the broker: the record the UX server gets, a press of
// "Trace Frame" down to the cycle's start command, the buttons following the cycle,
// and job numbers typed on the UX side.
#include "cycle/NCycleCommand.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/NMachineParts.h"
#include "machine/NScheduler.h"
#include "pages/PageProduction.h"
#include "tests/pages/broker/CalibrationPagesOnBroker.h"

#include <memory>
#include <string>

namespace {

const std::string COMMAND = "amqp://page_production_Command_Value";
const std::string JOB_NUMBER = "amqp://page_production_StringJobNumber_Value";

// The page on the simulated parts and the headless cycle, which is not started: the
// test takes each posted command as the cycle would.
class ProductionPageOnBroker : public PagesOnBroker::CalibrationPagesOnBroker {
protected:
    ProductionPageOnBroker()
    {
        rig.mRunner->SetOutput({"ls", "/dev/input"}, "");
        parts = std::make_unique<NMachineParts>(&scheduler);
        parts->mSimulationMode.SetValue(false);
        parts->CreateParts();
        interface = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
        PageProduction::MachineSide side;
        side.mParts = parts.get();
        page = std::make_unique<PageProduction>(side, cycle.mStatus, interface.get());
        page->Resume();
        cycle.mStatus->CycleState.SetValue("READY");
        Connect();
    }
    ~ProductionPageOnBroker() override
    {
        Finish();
        page.reset();
        interface.reset();
    }
    // Inputs on one URI closer than the input broker's 250 ms are one.
    void Press(const std::string& uri, const std::string& value)
    {
        Send(uri, value);
        rig.mClock->AdvanceMs(300);
    }
    NCycleCommand& Command() { return cycle.mCycle->GetCommand(); }
    // Waits until the UX server has been sent a value on the URI that holds part.
    bool ReceivesContaining(const std::string& uri, const std::string& part)
    {
        return HmiTest::WaitUntil([&] {
            for (const auto& delivery : ux.Deliveries(PagesOnBroker::SET_VALUE)) {
                UxGetSetValue record;
                Kervanta::Services::Connector::UxRecordCodec::Decode(delivery.mBody, record);
                if (record.uri == uri && record.valueString.find(part) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

    NScheduler scheduler;
    std::unique_ptr<NMachineParts> parts;
    std::unique_ptr<HmiCycleInterface> interface;
    std::unique_ptr<PageProduction> page;
};

TEST_F(ProductionPageOnBroker, TheUxServerGetsThePageInItsFrameDefault)
{
    const UxPage shown = Published(*page);
    EXPECT_EQ(shown.id, "production");
    ASSERT_TRUE(shown.__isset.pageCustom);
    const UxZandorProductionPage& production = shown.pageCustom._ZandorProductionPage;
    ASSERT_EQ(production.rightButtons.widgets.size(), 6u);
    const UxCommand& trace = production.rightButtons.widgets[4].actionWidget;
    EXPECT_EQ(trace.label.value, "Trace Frame");
    EXPECT_EQ(trace.valueData.value, "TRACE");
    EXPECT_EQ(trace.value_URI, COMMAND);
    EXPECT_FALSE(production.rightButtons.widgets[5].actionWidget.visible.value);
    EXPECT_EQ(production.stringJobEntry.currentValue.value_URI, JOB_NUMBER);
    Finish();
}

TEST_F(ProductionPageOnBroker, TracePressedOnTheUxServerStartsTheCycleAndResetsTheCommand)
{
    const UxPage shown = Published(*page);
    const UxCommand& trace = shown.pageCustom._ZandorProductionPage.rightButtons.widgets[4].actionWidget;
    Press(trace.value_URI, trace.valueData.value);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return Command().IsWaiting(); }));
    EXPECT_EQ(Command().commandId.GetValue(), NCycleCommand::START_PROCESS);
    EXPECT_TRUE(Receives(COMMAND, ""));
    Command().Take();

    // The cycle's trace state: the trace button becomes the abort button.
    cycle.mStatus->CycleState.SetValue("TRACE");
    EXPECT_TRUE(Receives("amqp://page_production_btn5_amqp://page_production_btn5Text_Value", "ABORT"));
    EXPECT_TRUE(Receives("amqp://page_production_btn5_amqp://page_production_btn5Color_Value", "bg-red-500"));
    EXPECT_TRUE(Receives("amqp://page_production_btn1_amqp://page_production_btn1Disabled_Value", "true"));
    Finish();
}

TEST_F(ProductionPageOnBroker, AJobNumberFromTheUxServerNamesTheJobUnlessItCouldLeaveTheJobFolder)
{
    Press(JOB_NUMBER, "4711");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return cycle.mTray.Number.GetValue() == "4711"; }));

    Press(JOB_NUMBER, "../../setup/machine");
    EXPECT_TRUE(Receives("amqp://page_production_StringJobNumber_Value", ""));
    EXPECT_TRUE(ReceivesContaining("amqp://page_production_StringJobNumber_UILabel", "cannot name a job file"));
    EXPECT_EQ(cycle.mTray.Number.GetValue(), "4711");
    EXPECT_FALSE(Command().IsWaiting());
    Finish();
}

} // namespace
