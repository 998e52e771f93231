// The counters page as the UX server receives it, and its Reset buttons pressed there.
#include "machine/NCounters.h"
#include "pages/PageCounters.h"
#include "tests/pages/broker/ServicePagesOnBroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The tests run a counters page over an NCounters object. One walks the published tree from page
// to cell and checks layout, reset texts and URIs. The other sets known counts, sends two
// published reset texts back and checks that only the addressed counters drop to zero. The command
// URI is shared, so the text sent to it has to say which counter is meant.
const std::string COMMAND_URI = "amqp://backuprestore_Command_Value";

class PageCountersOnBroker : public ServicePagesBroker::ServicePagesOnBroker {
protected:
    // The name must be one that the counters know, because the result is dereferenced at once.
    NPartCounter& Machine(const char* name) { return *counters.mMachineCounters.GetCounter(name); }
    NGenericCounter& Trace(const char* name) { return *counters.mTraceCounters.GetCounter(name); }

    // A new fixture object is made for each test, so values set in one do not reach the other
    // through this member. The pages hold its address and, as locals of the test body, are
    // destroyed before it.
    NCounters counters{nullptr, nullptr};
};

// Returns a reference into the page, so the page must outlive it. The group counts from zero: 0 is
// the machine table, 1 the trace table. A missing level throws from at() instead of being read out
// of bounds.
const UxDataTable& TableOf(const UxPage& page, size_t group)
{
    return page.pageDataTree.listItems.at(0).tabs.at(0).groups.at(group).widgets.at(0).tableWidget;
}

TEST_F(PageCountersOnBroker, TheMachineAndTraceTablesAreTwoGroupsOfOneTab)
{
    PageCounters page(&counters);
    Connect();
    const UxPage published = Published(page);

    EXPECT_EQ(published.id, "counters");
    EXPECT_EQ(page.CommandValue().value, "");
    EXPECT_EQ(page.CommandValue().value_URI, COMMAND_URI);
    ASSERT_TRUE(published.__isset.pageDataTree);
    EXPECT_FALSE(published.__isset.pageMenu || published.__isset.pageMessage);
    const UxPageDataTree& tree = published.pageDataTree;
    EXPECT_EQ(tree.selectedItemUid.value, "");
    EXPECT_EQ(tree.selectedItemUid.value_URI, "amqp://pagecounters_selectedItemUid");
    ASSERT_EQ(tree.listItems.size(), 1u);
    const UxDataTreeListItem& item = tree.listItems[0];
    EXPECT_EQ(item.itemUid, "Counters");
    EXPECT_EQ(item.itemIndex, 1);
    EXPECT_EQ(item.itemLabel.value, "Counters");
    EXPECT_TRUE(item.itemVisible.value && item.itemEnabled.value);
    EXPECT_TRUE(item.__isset.selectedTabUid);
    EXPECT_EQ(item.selectedTabUid.value, "");
    ASSERT_EQ(item.tabs.size(), 1u);
    const UxDataTreeTab& tab = item.tabs[0];
    EXPECT_EQ(tab.tabUid, "amqp://pagecounters_");
    EXPECT_EQ(tab.tabIndex, 1);
    EXPECT_EQ(tab.tabLabel.value, "Counters");
    EXPECT_TRUE(tab.tabVisible.value && tab.tabEnabled.value);

    ASSERT_EQ(tab.groups.size(), 2u);
    // The row numbers include the header: 3 is the header and two machine counters, 8 the header
    // and seven trace counters. The machine table has one column more, for the lifetime.
    const struct {
        const char* uid;
        const char* label;
        widgetGroupUseCol::type col;
        size_t rows;
        size_t columns;
    } groups[] = {{"amqp://pagecounters_machine", "machine", widgetGroupUseCol::FIRST_COL, 3, 4},
                  {"amqp://pagecounters_trace", "trace", widgetGroupUseCol::SECOND_COL, 8, 3}};
    for (size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(groups[g].label);
        const UxWidgetGroup& group = tab.groups[g];
        EXPECT_EQ(group.groupUid, groups[g].uid);
        EXPECT_EQ(group.groupLabel.value, groups[g].label);
        // Published indexes start at 1 while g starts at 0, so the machine group is expected at 1
        // and the trace group at 2.
        EXPECT_EQ(group.groupIndex, static_cast<int16_t>(g + 1));
        EXPECT_EQ(group.col, groups[g].col);
        EXPECT_TRUE(group.groupVisible.value && group.groupEnabled.value);
        ASSERT_EQ(group.widgets.size(), 1u);
        EXPECT_EQ(group.widgets[0].index, 1);
        ASSERT_TRUE(group.widgets[0].__isset.tableWidget);
        const UxDataTable& table = group.widgets[0].tableWidget;
        EXPECT_TRUE(table.hasHeaderRow.value && table.formatFirstColumn.value && table.visible.value);
        // The flag has to be sent as an explicit false, which is not the same as leaving the field
        // out.
        EXPECT_TRUE(table.__isset.hasResultRow);
        EXPECT_FALSE(table.hasResultRow.value);
        // A wrong row count ends the test here, before the fixed row indexes further down are
        // used.
        ASSERT_EQ(table.rows.size(), groups[g].rows);
        for (const tableRow& row : table.rows) {
            EXPECT_EQ(row.cells.size(), groups[g].columns);
        }
    }

    // The machine group: header texts, then name, count, lifetime and Reset.
    const UxDataTable& machine = TableOf(published, 0);
    // The texts are gathered in cell order, so one comparison covers both the wording and the
    // sequence of the columns.
    std::vector<std::string> header;
    for (const tableCell& cell : machine.rows[0].cells) {
        ASSERT_TRUE(cell.__isset.stringValue);
        EXPECT_TRUE(cell.stringValue.readonly.value && cell.stringValue.disable.value && cell.stringValue.visible.value);
        header.push_back(cell.stringValue.currentValue.value);
    }
    EXPECT_EQ(header, (std::vector<std::string>{"Name", "Cycles", "Lifetime", "Reset"}));
    const std::vector<tableCell>& first = machine.rows[1].cells;
    ASSERT_TRUE(first[0].__isset.stringValue);
    EXPECT_EQ(first[0].stringValue.currentValue.value, "software_start");
    EXPECT_TRUE(first[0].stringValue.readonly.value && first[0].stringValue.disable.value);
    ASSERT_TRUE(first[1].__isset.intValue && first[2].__isset.intValue);
    EXPECT_EQ(first[1].intValue.currentValue.value, 1) << "this start counted";
    EXPECT_TRUE(first[1].intValue.disable.value) << "the count is not edited on the screen";
    EXPECT_FALSE(first[2].intValue.disable.value) << "the lifetime is";
    EXPECT_EQ(first[1].intValue.label.value, "");
    EXPECT_FALSE(first[1].intValue.label.__isset.value_URI);
    // The cell's id between the group and the parameter's name.
    const std::string uri = first[1].intValue.currentValue.value_URI;
    const std::string head = "amqp://pagecounters_machine_";
    const std::string tail = "_counter_Value";
    // The strict comparison leaves at least one character for the id. Without it the unsigned
    // subtraction below could wrap, and all_of would accept an empty id, being true for an empty
    // range.
    ASSERT_GT(uri.size(), head.size() + tail.size()) << uri;
    EXPECT_EQ(uri.substr(0, head.size()), head);
    EXPECT_EQ(uri.substr(uri.size() - tail.size()), tail);
    const std::string id = uri.substr(head.size(), uri.size() - head.size() - tail.size());
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) << uri;
    ASSERT_TRUE(first[3].__isset.command);
    const UxCommand& reset = first[3].command;
    EXPECT_EQ(reset.commandType, UxCommandType::SET_VALUE);
    EXPECT_EQ(reset.label.value, "Reset");
    // The text holds the group, the row and the column of the button itself: row 1 is the first
    // counter because the header is row 0, and column 3 is the Reset cell.
    EXPECT_EQ(reset.valueData.value, "RESET_COUNTER_machine_1_3");
    EXPECT_EQ(reset.value_URI, COMMAND_URI);
    EXPECT_TRUE(reset.visible.value);
    EXPECT_EQ(reset.bgColor.value, "bg-white");

    // The trace group: the fifth counter is the patterns', its Reset in column 2.
    const UxDataTable& trace = TableOf(published, 1);
    EXPECT_EQ(trace.rows[0].cells[1].stringValue.currentValue.value, "Count");
    EXPECT_EQ(trace.rows[5].cells[0].stringValue.currentValue.value, "Patterns");
    EXPECT_EQ(trace.rows[5].cells[2].command.valueData.value, "RESET_COUNTER_trace_5_2");

    // Every value cell has URIs of its own, though all machine counts are named alike.
    std::set<std::string> uris;
    // Each integer cell is counted, while the set drops repeated URIs, so equal totals at the end
    // mean that no two cells share one. Header, name and Reset cells hold no integer and are
    // skipped.
    size_t values = 0;
    for (size_t g = 0; g < 2; ++g) {
        for (const tableRow& row : TableOf(published, g).rows) {
            for (const tableCell& cell : row.cells) {
                if (cell.__isset.intValue) {
                    ++values;
                    uris.insert(cell.intValue.currentValue.value_URI);
                }
            }
        }
    }
    // Two machine counters with a count and a lifetime each give 4, and seven trace counters with
    // one count each give 7, so 11 cells are expected.
    EXPECT_EQ(values, 2u * 2u + 7u);
    EXPECT_EQ(uris.size(), values);
}

TEST_F(PageCountersOnBroker, AResetPressedOnTheServerZeroesThatCounterOnly)
{
    // The four start values are different and not zero, so a reset that hits the wrong counter
    // shows. In each table one counter is reset and the other must keep its value.
    Machine("software_start").mCounter.SetValue(41);
    Machine("total_traces").mCounter.SetValue(17);
    Trace("Patterns").mCount.SetValue(3);
    Trace("Metal Frames").mCount.SetValue(4);
    PageCounters page(&counters);
    Connect();
    const UxPage published = Published(page);
    // Row 2 is total_traces and trace row 5 is Patterns. Both references point into published,
    // which must stay alive while they are used.
    const std::vector<tableCell>& traces = TableOf(published, 0).rows[2].cells;
    const std::vector<tableCell>& patterns = TableOf(published, 1).rows[5].cells;
    rig.Login(NUserManagement::TECH);

    Send(traces[3].command.value_URI, traces[3].command.valueData.value);
    EXPECT_TRUE(Receives(traces[1].intValue.currentValue.value_URI, "0"));
    // The emptied command shows that the first press has been taken before the next text goes to
    // the same URI.
    EXPECT_TRUE(Receives(COMMAND_URI, ""));
    // The rig's clock is moved by hand, which puts a second between the presses without a real
    // wait.
    rig.mClock->AdvanceMs(1000);
    Send(patterns[2].command.value_URI, patterns[2].command.valueData.value);
    EXPECT_TRUE(Receives(patterns[1].intValue.currentValue.value_URI, "0"));

    // Input is stopped before the counters are read directly, since the checks below no longer go
    // through the broker.
    StopInput();
    EXPECT_EQ(Machine("total_traces").mCounter.GetValue(), 0);
    EXPECT_EQ(Machine("software_start").mCounter.GetValue(), 41);
    EXPECT_EQ(Trace("Patterns").mCount.GetValue(), 0);
    EXPECT_EQ(Trace("Patterns").mReset.GetValue(), 1) << "the trigger is back at rest";
    EXPECT_EQ(Trace("Metal Frames").mCount.GetValue(), 4);
    EXPECT_EQ(page.command.GetValue(), "");
}

} // namespace
