/*
 * Checks the diagnostics page over simulated machine parts: the tree with one item per part, and
 * the command buttons that depend on the user's level. A button sends its text on one system-wide
 * command URI; if the level allows it, the cycle's command starts waiting and its tracer record
 * holds the pointer to the part command. The parts are created first, then handed to the machine
 * the cycle is built on, and the page reads the same parts. Input and logins take effect on other
 * threads, so the tests wait for a log line, a send or a state.
 */
#include "cycle/NCycleCommand.h"
#include "cycle/NTracerCycleCommand.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/NMachineParts.h"
#include "machine/NScheduler.h"
#include "machine/NUserManagement.h"
#include "pages/PageDiagnostics.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tracer/NAxisPart.h"
#include "tracer/NPartCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The simulated parts of the instrument, the cycle on them and the interface.
class PageDiagnosticsTest : public testing::Test {
protected:
    PageDiagnosticsTest()
    {
        rig.RecordSends();
        // No input-event devices: the barcode reader finds nothing and waits.
        rig.mRunner->SetOutput({"ls", "/dev/input"}, "");
        parts = std::make_unique<NMachineParts>(&scheduler);
        // Set before CreateParts, so that the parts are created as simulated ones.
        parts->mSimulationMode.SetValue(true);
        parts->CreateParts();
        // The cycle's machine gets the same part pointers the page is built from, which is why a
        // test can compare a part command by its address.
        cycle.mMachine.mParts = parts->GetParts();
        cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
        hmi = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
    }
    ~PageDiagnosticsTest() override
    {
        // The setter threads are done only once the broker has joined them.
        rig.Quiet();
        page.reset();
        // Goes while the cycle it was built on still lives.
        hmi.reset();
    }
    // Gives each button as its command text and index, for example a text ending in "@1". It reads
    // the action widget without checking that one is set, so it suits groups made of buttons
    // alone.
    static std::vector<std::string> Labels(const std::vector<UxWidget>& widgets)
    {
        std::vector<std::string> labels;
        for (const UxWidget& widget : widgets) {
            labels.push_back(widget.actionWidget.valueData.value + "@" + std::to_string(widget.index));
        }
        return labels;
    }

    HmiTest::HmiRig rig;
    NScheduler scheduler;
    std::unique_ptr<NMachineParts> parts;
    CycleTest::CycleRig cycle;
    std::unique_ptr<HmiCycleInterface> hmi;
    std::unique_ptr<PageDiagnostics> page;
};

} // namespace

TEST_F(PageDiagnosticsTest, OneItemPerPartWithMovementStatusAndCommandTabs)
{
    page = std::make_unique<PageDiagnostics>(parts.get());
    EXPECT_EQ(page->id, "diagnostic");
    const auto& items = page->pageDataTree.listItems;
    ASSERT_EQ(items.size(), 5u);
    // The expected ids in the order of the parts, spelled as the parts spell them. The index below
    // is used on this list, the items and the parts alike, so the three have to agree in order.
    const std::vector<std::string> uids = {"Size", "Bevel", "Axis", "Carraige", "BARCODE_READER"};
    for (size_t at = 0; at < items.size(); ++at) {
        NPart* part = parts->GetParts()[at];
        SCOPED_TRACE(uids[at]);
        EXPECT_EQ(part->GetUID(), uids[at]);
        // Item indexes count from 1, so the part at position 0 has index 1.
        EXPECT_EQ(items[at].itemIndex, static_cast<int16_t>(at + 1));
        EXPECT_EQ(items[at].itemUid, part->GetTitle().ToString()) << "the part key, not the position";
        EXPECT_EQ(items[at].itemLabel.value, part->GetTranslatedName());
        std::vector<std::string> tabs;
        for (const UxDataTreeTab& tab : items[at].tabs) {
            // Joins label and index, so that one comparison covers which tabs exist, their order
            // and their numbering.
            tabs.push_back(tab.tabLabel.value + "#" + std::to_string(tab.tabIndex));
            EXPECT_EQ(tab.tabUid, items[at].itemUid + "_" + tab.tabLabel.value);
        }
        // The first four parts can move and have a Movement tab. The barcode reader has none, and
        // its remaining tabs close up: Status becomes 1 instead of 2.
        if (at < 4) {
            EXPECT_EQ(tabs, (std::vector<std::string>{"Movement#1", "Status#2", "Commands#3"}));
        } else {
            EXPECT_EQ(tabs, (std::vector<std::string>{"Status#1", "Commands#2"}));
        }
    }

    // The carriage: position, then decrement, increment and stop.
    auto* carriage = parts->GetCarraige();
    const std::string key = carriage->GetTitle().ToString();
    const UxDataTreeTab& movement = items[3].tabs[0];
    ASSERT_EQ(movement.groups.size(), 2u);
    EXPECT_EQ(movement.groups[0].groupUid, "Position");
    EXPECT_EQ(movement.groups[0].col, widgetGroupUseCol::FIRST_COL);
    ASSERT_EQ(movement.groups[0].widgets.size(), 1u);
    EXPECT_EQ(movement.groups[0].widgets[0].doubleWidget.currentValue.value_URI,
              "amqp://page_diagnostic_" + carriage->GetTranslatedName() + "_ActualPosition_Value");
    // Builds the expected button text from the part key, an underscore and the command's text id.
    // The key keeps the same command of two parts apart, as their buttons share one URI.
    const auto command = [&](NPartCommand* partCommand) { return key + "_" + partCommand->GetTextId().GetKey(); };
    // Indexes count from 1 in this group, but from 0 in the Commands tab below, and the order of
    // the buttons differs as well.
    EXPECT_EQ(Labels(movement.groups[1].widgets),
              (std::vector<std::string>{command(carriage->mIncMinus) + "@1", command(carriage->mIncPlus) + "@2",
                                        command(carriage->mStop) + "@3"}));
    for (const UxWidget& widget : movement.groups[1].widgets) {
        EXPECT_EQ(widget.actionWidget.value_URI, "amqp://system_Command_Value");
        EXPECT_EQ(widget.actionWidget.commandType, UxCommandType::SET_VALUE);
    }
    // Four commands: one column; stop, increment, decrement, movement test.
    const UxDataTreeTab& commands = items[3].tabs[2];
    ASSERT_EQ(commands.groups.size(), 1u);
    EXPECT_EQ(commands.groups[0].groupUid, "Command");
    EXPECT_EQ(Labels(commands.groups[0].widgets),
              (std::vector<std::string>{command(carriage->mStop) + "@0", command(carriage->mIncPlus) + "@1",
                                        command(carriage->mIncMinus) + "@2", command(carriage->mMovementTest) + "@3"}));

    // Status values under the part key and the printed status id.
    const UxWidgetGroup& status = items[3].tabs[1].groups[0];
    ASSERT_FALSE(status.widgets.empty());
    EXPECT_EQ(status.widgets[0].index, 0);
}

// The part commands take a press from a technician only: below that level their
// buttons go out disabled, and they follow the level.
TEST_F(PageDiagnosticsTest, ThePartCommandButtonsAreDisabledBelowTheCommandLevel)
{
    page = std::make_unique<PageDiagnostics>(parts.get());
    NAxisPart* carriage = parts->GetCarraige();
    // The prefix has to bring its own underscore; the result is the text the button sends.
    const std::string value = PageDiagnostics::CommandValue(carriage->mStop, carriage->GetTitle().ToString() + "_");
    // The URI that switches one button on or off: the prefix, the button's own text and
    // "_Disable".
    const std::string disable = std::string(PageDiagnostics::BUTTON_PREFIX) + "_" + value + "_Disable";
    // Counted so that a tree without any button cannot pass the loops below unnoticed.
    size_t buttons = 0;
    for (const UxDataTreeListItem& item : page->pageDataTree.listItems) {
        for (const UxDataTreeTab& tab : item.tabs) {
            for (const UxWidgetGroup& group : tab.groups) {
                for (const UxWidget& widget : group.widgets) {
                    // Position and status values are not buttons and carry no disable flag to
                    // check here.
                    if (!widget.__isset.actionWidget) {
                        continue;
                    }
                    ++buttons;
                    // No one has logged in yet, so the buttons have to be disabled from the moment
                    // the page is built.
                    EXPECT_TRUE(widget.actionWidget.disable.value) << widget.actionWidget.valueData.value;
                    EXPECT_EQ(widget.actionWidget.disable.value_URI,
                              std::string(PageDiagnostics::BUTTON_PREFIX) + "_" + widget.actionWidget.valueData.value +
                                  "_Disable");
                    EXPECT_EQ(widget.actionWidget.value_URI, PageDiagnostics::COMMAND_URI);
                }
            }
        }
    }
    EXPECT_GT(buttons, 0u);

    rig.Login(NUserManagement::TECH);
    EXPECT_TRUE(rig.WaitForSend({disable, "false"}));
    // Falling back to the base level has to disable the button again, not just enabling it on the
    // way up.
    rig.Login(NUserManagement::BASE);
    EXPECT_TRUE(rig.WaitForSend({disable, "true"}));
}

TEST_F(PageDiagnosticsTest, APartCommandStartsThroughTheCycleOnlyForATechnician)
{
    page = std::make_unique<PageDiagnostics>(parts.get());
    NAxisPart* carriage = parts->GetCarraige();
    const std::string value = PageDiagnostics::CommandValue(carriage->mIncPlus, carriage->GetTitle().ToString() + "_");
    NCycleCommand& command = cycle.mCycle->GetCommand();
    NTracerCycleCommand& record = cycle.mCycle->GetTracerCommand();

    rig.Input("amqp://system_Command_Value", value);
    // The log line marks the point where the press has been judged. The two checks below would
    // otherwise pass simply because nothing had happened yet.
    ASSERT_TRUE(HmiTest::LogHas("Input for amqp://system_Command_Value refused"));
    EXPECT_FALSE(command.IsWaiting());
    EXPECT_EQ(record.mPartCommandToRun, nullptr);
    // Nor the machine set-up by its command name.
    rig.mClock->AdvanceMs(1000);
    rig.Input("amqp://system_Command_Value", "MachineSetup");
    ASSERT_TRUE(HmiTest::LogHas("the button MachineSetup refuses"));
    EXPECT_FALSE(command.IsWaiting());

    rig.Login(NUserManagement::TECH);
    // The press below is judged by the level at that moment, so the login must have taken effect
    // first.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    rig.mClock->AdvanceMs(1000);
    rig.Input("amqp://system_Command_Value", value);
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::EXECUTE_PART_COMMAND);
    // The record points at the carriage's own command object, not at a copy or at the like command
    // of another part.
    EXPECT_EQ(record.mPartCommandToRun, carriage->mIncPlus);
}
