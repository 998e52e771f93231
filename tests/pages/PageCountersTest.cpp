// The counters page's command handling, on the test thread: which counter a reset
// command reaches, and who may reset one.
#include "machine/NCounters.h"
#include "machine/NMaterialCounter.h"
#include "pages/PageCounters.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives the counters distinct starting values, 5 and 6 for two machine counters and 3 for each
// trace counter, so that a reset which lands on the wrong one shows up. The page is left to each
// test, which can then change the counters or the login before or after building it.
class PageCountersTest : public testing::Test {
protected:
    PageCountersTest()
    {
        Machine("software_start").mCounter.SetValue(5);
        Machine("total_traces").mCounter.SetValue(6);
        for (const auto& counter : counters.mTraceCounters.GetCounters()) {
            counter->mCount.SetValue(3);
        }
    }
    // The result of the lookup is dereferenced at once, so the name must be one the counters hold.
    NPartCounter& Machine(const char* name) { return *counters.mMachineCounters.GetCounter(name); }
    NGenericCounter& Trace(const char* name) { return *counters.mTraceCounters.GetCounter(name); }
    // A snapshot to compare before and after a command: software_start, total_traces, then the
    // trace counters in their own order, so {5, 6, 3, 3, ...} at the start. Material counters are
    // not in it.
    std::vector<int> Counts()
    {
        std::vector<int> counts = {Machine("software_start").mCounter.GetValue(),
                                   Machine("total_traces").mCounter.GetValue()};
        for (const auto& counter : counters.mTraceCounters.GetCounters()) {
            counts.push_back(counter->mCount.GetValue());
        }
        return counts;
    }

    // Declared first, so it is built before the counters and destroyed after them; a page local to
    // a test is gone before both.
    HmiTest::HmiRig rig;
    NCounters counters{nullptr, nullptr};
};

TEST_F(PageCountersTest, ACommandThatNamesNoResetButtonChangesNothingAndIsCleared)
{
    PageCounters page(&counters);
    // With the technician logged in, a command that changes nothing was turned down for its text
    // and not for the user level.
    rig.Login(NUserManagement::TECH);
    const std::vector<int> before = Counts();
    // The form that works is the table's word, a row and a column: machine_1_3 is the reset button
    // of the first machine counter, with row 0 as the header. Each entry but the last departs from
    // that form or points at a cell without a reset button.
    const char* const commands[] = {
        "RESET_COUNTER_machine_1_0",   // the name
        "RESET_COUNTER_machine_1_1",   // the count itself, not its button
        "RESET_COUNTER_machine_0_3",   // the header "Reset"
        "RESET_COUNTER_machine_3_3",   // no such row
        "RESET_COUNTER_machine_1_4",   // no such column
        "RESET_COUNTER_trace_0_2",     // the trace header
        "RESET_COUNTER_machine",       // nothing after the word
        "RESET_COUNTER_machine_",      // nor after its separator
        "RESET_COUNTER_machine_1",     // no column
        "RESET_COUNTER_machine_1_",    // an empty column
        "RESET_COUNTER_machine__3",    // an empty row
        "RESET_COUNTER_machine_x_3",   // not numbers
        "RESET_COUNTER_machine_-1_3",
        "RESET_COUNTER_machine_1_+3",
        "RESET_COUNTER_machine_1_3 ",
        "RESET_COUNTER_machine_1_3_",
        "RESET_COUNTER_machine_99999999999_3",
        "RESET_COUNTER_material_machine_1_3", // both words: a material command, and no valid one
        "RESET_COUNTER_material_1_5",  // no material counters here
        "START",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        page.command.SetValue(command);
        EXPECT_EQ(Counts(), before);
        EXPECT_EQ(page.command.GetValue(), "");
    }
}

TEST_F(PageCountersTest, AResetNeedsATechnician)
{
    PageCounters page(&counters);
    // Nobody has logged in yet: the count stays at 5, and the command is cleared even though it is
    // refused.
    page.command.SetValue("RESET_COUNTER_machine_1_3");
    EXPECT_EQ(Machine("software_start").mCounter.GetValue(), 5);
    EXPECT_EQ(page.command.GetValue(), "");
    EXPECT_TRUE(HmiTest::LogHas("Counter command RESET_COUNTER_machine_1_3 refused: it needs user level 1"));

    for (const int level : {NUserManagement::TECH, NUserManagement::ADMIN}) {
        // Set back to 5 on each pass, because the technician's reset leaves 0 and the
        // administrator's pass would then succeed without resetting anything.
        Machine("software_start").mCounter.SetValue(5);
        rig.Login(level);
        ASSERT_EQ(rig.Users().GetCurrentLevel(), level);
        page.command.SetValue("RESET_COUNTER_machine_1_3");
        EXPECT_EQ(Machine("software_start").mCounter.GetValue(), 0) << "at level " << level;
    }
    EXPECT_TRUE(HmiTest::LogHas("Counter reset RESET_COUNTER_machine_1_3 at user level 2"));
}

TEST_F(PageCountersTest, AResetReachesTheCounterShownOnItsRowAfterTheTablesWereRebuilt)
{
    PageCounters page(&counters);
    rig.Login(NUserManagement::TECH);
    // Hidden now, the first counter leaves the rebuilt table: its row 1 is the
    // second counter there, while the screen still shows the first on row 1.
    Machine("software_start").mHidden = true;
    // Called for its effect on the rows, not for the table it returns. A page that looked up row 1
    // afresh would now clear total_traces; the right one clears software_start and leaves the 6
    // alone.
    counters.GetMachineCounterTable();
    page.command.SetValue("RESET_COUNTER_machine_1_3");
    EXPECT_EQ(Machine("software_start").mCounter.GetValue(), 0);
    EXPECT_EQ(Machine("total_traces").mCounter.GetValue(), 6);
}

TEST_F(PageCountersTest, TheTraceGroupsResetButtonsReset)
{
    PageCounters page(&counters);
    rig.Login(NUserManagement::TECH);
    // The trace table has its reset buttons in column 2, not 3 as the machine table does; row 5 is
    // Patterns.
    page.command.SetValue("RESET_COUNTER_trace_5_2");
    EXPECT_EQ(Trace("Patterns").mCount.GetValue(), 0);
    EXPECT_EQ(Trace("Patterns").mReset.GetValue(), 1);
    EXPECT_EQ(Trace("Rimless Lenses").mCount.GetValue(), 3);
    EXPECT_EQ(Machine("software_start").mCounter.GetValue(), 5);
}

TEST_F(PageCountersTest, AMaterialResetReachesThatMaterialsCounter)
{
    // Both materials are looked up before the page is built, so that its table has a row for each:
    // CR39 on row 1 and Glass on row 2.
    NMaterialCounter& cr39 = *counters.mMaterialCounters.GetMaterialCounter("CR39");
    NMaterialCounter& glass = *counters.mMaterialCounters.GetMaterialCounter("Glass");
    cr39.mFullCount.SetValue(8);
    glass.mFullCount.SetValue(9);
    PageCounters page(&counters);
    rig.Login(NUserManagement::TECH);
    // Row 2, column 5 is the reset button for Glass: its 9 goes to 0 while CR39 keeps its 8.
    page.command.SetValue("RESET_COUNTER_material_2_5");
    EXPECT_EQ(glass.mFullCount.GetValue(), 0);
    EXPECT_EQ(cr39.mFullCount.GetValue(), 8);
    EXPECT_EQ(Machine("software_start").mCounter.GetValue(), 5);
}

TEST_F(PageCountersTest, AMachineWithoutCountersGivesATabWithoutGroups)
{
    // The cast picks the constructor that takes a machine; a bare nullptr would fit the one for
    // counters just as well.
    PageCounters page(static_cast<NMachine*>(nullptr));
    // The sizes are asserted and not just expected, since the lines below index the first item and
    // its first tab.
    ASSERT_EQ(page.pageDataTree.listItems.size(), 1u);
    ASSERT_EQ(page.pageDataTree.listItems[0].tabs.size(), 1u);
    EXPECT_TRUE(page.pageDataTree.listItems[0].tabs[0].groups.empty());
    // Even with no counters behind the page, and nobody logged in, a command must be taken and
    // cleared.
    page.command.SetValue("RESET_COUNTER_machine_1_3");
    EXPECT_EQ(page.command.GetValue(), "");
}

} // namespace
