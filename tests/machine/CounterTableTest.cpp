/*
 * Builds the machine, trace and material tables from a fresh NCounters and checks their rows,
 * widths, colours and the parameter behind each cell. Cells point at the live counter parameters,
 * so the tests change a counter, or write through a cell as a press would, and then look at the
 * table, the counter and the observers. The counters must therefore outlive a table pointer taken
 * from them. Two plain tests at the start cover the packed row colour and the numbering of cells,
 * which the table tests build on.
 */
#include "machine/NCounterCell.h"
#include "machine/NCounters.h"
#include "params/NSetupSystem.h"
#include "utils/NLog.h"
#include "utils/NObserver.h"

#include "tests/machine/ArchiveTestHelpers.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace {

// Header, odd and even rows share one blue and differ in alpha alone: 150, 60 and 80. A comparison
// that ignored alpha could not tell them apart.
const NCounterTableRowColor HEADER(56, 112, 233, 150);
const NCounterTableRowColor ALARM(255, 159, 159, 255);
const NCounterTableRowColor ODD(56, 112, 233, 60);
const NCounterTableRowColor EVEN(56, 112, 233, 80);
const NCounterTableRowColor WHITE(255, 255, 255, 255);

class CounterTableTest : public testing::Test {
protected:
    // The base folder has to be set before NCounters is built, because its constructor already
    // takes stored counts from the files there.
    void SetUp() override
    {
        NLog::mMinLogLevel = -1;
        NCommandRunner::Install(mRunner);
        std::filesystem::create_directory("setup");
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
        // The second argument is the material library. With null the material list starts empty,
        // which the header-only test relies on and the zebra test fills by hand.
        mCounters = std::make_unique<NCounters>(nullptr, nullptr);
    }
    // Ends the counters while the scratch directory and the runner still exist. Declaring
    // mCounters last gives the same order on destruction, so keep it last.
    void TearDown() override { mCounters.reset(); }

    // The returned counter belongs to mCounters. An unknown name raises an error instead of
    // returning null, so callers need no check.
    NPartCounter* Machine(const char* name) const { return mCounters->mMachineCounters.GetCounter(name); }

    ZandorTest::ScratchDir mScratch;
    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();
    std::unique_ptr<NCounters> mCounters;
};

TEST(CounterTableRowColorTest, ComponentsShareOneWordRedLowest)
{
    const NCounterTableRowColor colour(56, 112, 233, 150);
    // Each component takes 16 bits: red from bit 0, green from 16, blue from 32 and alpha from 48.
    // The ull suffixes matter, since shifting a 32-bit value by 32 or 48 is undefined.
    EXPECT_EQ(colour.GetValue(), 56ull | 112ull << 16 | 233ull << 32 | 150ull << 48);
    EXPECT_EQ(colour.GetRed(), 56);
    EXPECT_EQ(colour.GetGreen(), 112);
    EXPECT_EQ(colour.GetBlue(), 233);
    EXPECT_EQ(colour.GetAlpha(), 150);
    EXPECT_EQ(NCounterTableRowColor(), WHITE);
}

TEST(CounterCellTest, EveryCellHasItsOwnIdAndACopyKeepsIt)
{
    NCounterCell first(NCounterCell::TEXT, "a", nullptr);
    // Built directly after first, because the test expects the next id from the shared
    // sUidCounter. The text passed in is dropped: a reset button shows its own label.
    NCounterCell reset(NCounterCell::RESET_BUTTON, "ignored", nullptr);
    EXPECT_EQ(reset.mId, first.mId + 1);
    EXPECT_EQ(reset.mId, NCounterCell::sUidCounter.load());
    EXPECT_EQ(reset.mText, "Reset");
    // Copying draws no new id, so a cell keeps its identity when a vector copies it; the counter
    // still stands at the id of reset.
    const NCounterCell copy = first;
    EXPECT_EQ(copy.mId, first.mId);
    EXPECT_EQ(NCounterCell::sUidCounter.load(), reset.mId);
}

TEST_F(CounterTableTest, MachineTableRowsCellsAndWidths)
{
    const NCounterTable* table = mCounters->GetMachineCounterTable();
    // A header plus software_start and total_traces. With four cells each that makes 12 cells, so
    // the last id lies 11 above the first.
    ASSERT_EQ(table->mRows.size(), 3u);
    // The doubles are compared exactly, so the expected values use the same divisions. Half plus
    // three sixths fills the whole width.
    EXPECT_EQ(table->mColumnWidths, (std::map<int, double>{{0, 0.5}, {1, 1.0 / 6}, {2, 1.0 / 6}, {3, 1.0 / 6}}));
    const std::vector<NCounterCell>& header = table->mRows[0].mCells;
    ASSERT_EQ(header.size(), 4u);
    const char* texts[] = {"Name", "Cycles", "Lifetime", "Reset"};
    for (size_t i = 0; i < header.size(); ++i) {
        EXPECT_EQ(header[i].mType, NCounterCell::HEADER);
        EXPECT_EQ(header[i].mText, texts[i]);
    }
    const std::vector<NCounterCell>& row = table->mRows[1].mCells;
    NPartCounter* start = Machine("software_start");
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0].mType, NCounterCell::TEXT);
    EXPECT_EQ(row[0].mText, "software_start");
    EXPECT_EQ(row[0].mOwner, start);
    // Count and lifetime cells point at the counter's own parameters; only the lifetime cell is
    // enabled.
    EXPECT_EQ(row[1].mIntParam, &start->mCounter);
    EXPECT_FALSE(row[1].mEnabled);
    EXPECT_EQ(row[2].mIntParam, &start->mLife);
    EXPECT_TRUE(row[2].mEnabled);
    EXPECT_EQ(row[3].mType, NCounterCell::RESET_BUTTON);
    // The reset cell shares the count's parameter, so writing 0 through it clears the count
    // directly. Trace and material rows use a separate mReset instead.
    EXPECT_EQ(row[3].mIntParam, &start->mCounter);
    EXPECT_EQ(row[3].mOwner, nullptr);
    EXPECT_EQ(row[3].mText, "Reset");
    // Ids run on from one cell to the next.
    EXPECT_EQ(table->mRows[2].mCells[3].mId, header[0].mId + 11);
}

TEST_F(CounterTableTest, MachineRowsTakeTheAlarmColourAtTheWarningPoint)
{
    // With the default lifetime 0 every row is due.
    const NCounterTable* table = mCounters->GetMachineCounterTable();
    EXPECT_EQ(table->mRows[0].mColor, HEADER);
    EXPECT_EQ(table->mRows[1].mColor, ALARM);
    EXPECT_EQ(table->mRows[2].mColor, ALARM);

    NPartCounter* traces = Machine("total_traces");
    // The table is not fetched again in this test, so its rows must be recoloured in place. A
    // lifetime of 1000 with a count of 0 ends the alarm at once.
    traces->mLife.SetValue(1000);
    EXPECT_EQ(table->mRows[2].mColor, EVEN);
    // Brackets the limit: for a lifetime of 1000 the count 899 is still normal and 900 is already
    // due, so the warning point itself belongs to the alarm.
    traces->mCounter.SetValue(899);
    EXPECT_EQ(table->mRows[2].mColor, EVEN);
    traces->mCounter.SetValue(900);
    EXPECT_EQ(table->mRows[2].mColor, ALARM);
    // Building NCounters already counted one software start, and 1 is far below 900. The row falls
    // back to ODD because its index in the table is 1.
    Machine("software_start")->mLife.SetValue(1000);
    EXPECT_EQ(table->mRows[1].mColor, ODD);
    EXPECT_EQ(table->mRows[0].mColor, HEADER);
}

TEST_F(CounterTableTest, ARebuildMakesNewCellsAndDropsTheOldObservations)
{
    // The hint arrives as a number carried in a pointer, so it is cast back and never
    // dereferenced. Keeping a list shows both how often the observer was called and with what.
    struct Hints : NObserver {
        void UpdateObserver(NObservable*, void* hint) override { mHints.push_back(reinterpret_cast<intptr_t>(hint)); }
        std::vector<intptr_t> mHints;
    } hints;
    mCounters->AddObserver(&hints);
    // Only the id is kept from the first build, as a plain int, because the second build replaces
    // the cells.
    const int firstId = mCounters->GetMachineCounterTable()->mRows[0].mCells[0].mId;
    const NCounterTable* second = mCounters->GetMachineCounterTable();
    EXPECT_GT(second->mRows[0].mCells[0].mId, firstId);
    Machine("total_traces")->Increment();
    // Observed once, not once per build.
    EXPECT_EQ(hints.mHints, std::vector<intptr_t>{NCounters::HINT_COUNTS});
    // hints is a local that dies with this test while mCounters lives on until TearDown, so it
    // must be taken off first.
    mCounters->RemoveObserver(&hints);
}

TEST_F(CounterTableTest, TraceTableAndItsResetCells)
{
    const NCounterTable* table = mCounters->GetTraceCounterTable();
    // The header and seven trace counters; row 3 is therefore the third counter.
    ASSERT_EQ(table->mRows.size(), 8u);
    EXPECT_EQ(table->mColumnWidths, (std::map<int, double>{{0, 1.0 / 3}, {1, 1.0 / 3}, {2, 1.0 / 3}}));
    EXPECT_EQ(table->mRows[0].mCells[1].mText, "Count");
    const std::vector<NCounterCell>& row = table->mRows[3].mCells;
    NGenericCounter* wrap = mCounters->mTraceCounters.GetCounter("Metal-Wrap Frames");
    EXPECT_EQ(row[0].mText, "Metal-Wrap Frames");
    EXPECT_EQ(row[1].mIntParam, &wrap->mCount);
    EXPECT_EQ(row[2].mIntParam, &wrap->mReset);
    // Trace rows have neither zebra nor alarm colours, and here even the header stays white.
    for (const NCounterTableRow& each : table->mRows) {
        EXPECT_EQ(each.mColor, WHITE);
    }
    // A press on the reset cell sets its parameter to 0.
    wrap->Increment();
    // The 0 goes to mReset, not to the count. The counter answers by clearing mCount and putting
    // mReset back to 1.
    row[2].mIntParam->SetValue(0);
    EXPECT_EQ(wrap->mCount.GetValue(), 0);
    EXPECT_EQ(wrap->mReset.GetValue(), 1);
}

TEST_F(CounterTableTest, MaterialTableWithoutMaterialsIsOnlyItsHeader)
{
    const NCounterTable* table = mCounters->GetMaterialCounterTable();
    ASSERT_EQ(table->mRows.size(), 1u);
    // The columns are laid out even when no material row follows.
    EXPECT_EQ(table->mColumnWidths.size(), 6u);
    EXPECT_EQ(table->mRows[0].mColor, HEADER);
    const char* texts[] = {"Name", "Full", "Recut", "Stop", "Avg Time", "Reset"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(table->mRows[0].mCells[i].mText, texts[i]);
    }
}

TEST_F(CounterTableTest, MaterialRowsAreZebraAndAResetRecoloursNothing)
{
    // Asking for a material that is not in the list adds it, so these three calls create the rows
    // in this order.
    NMaterialCounter* cr39 = mCounters->mMaterialCounters.GetMaterialCounter("CR39");
    mCounters->mMaterialCounters.GetMaterialCounter("Poly");
    mCounters->mMaterialCounters.GetMaterialCounter("Glass");
    const NCounterTable* table = mCounters->GetMaterialCounterTable();
    ASSERT_EQ(table->mRows.size(), 4u);
    EXPECT_EQ(table->mRows[1].mColor, ODD);
    EXPECT_EQ(table->mRows[2].mColor, EVEN);
    EXPECT_EQ(table->mRows[3].mColor, ODD);
    const std::vector<NCounterCell>& row = table->mRows[1].mCells;
    EXPECT_EQ(row[0].mText, "CR39");
    EXPECT_EQ(row[4].mType, NCounterCell::DOUBLE_VALUE);
    EXPECT_EQ(row[4].mDoubleParam, &cr39->mAvgTime);
    EXPECT_EQ(row[5].mIntParam, &cr39->mReset);

    struct Hints : NObserver {
        void UpdateObserver(NObservable*, void*) override { ++mCalls; }
        int mCalls = 0;
    } hints;
    mCounters->AddObserver(&hints);
    cr39->mFullCount.SetValue(3);
    row[5].mIntParam->SetValue(0);
    EXPECT_EQ(cr39->mFullCount.GetValue(), 0);
    // Setting the full count and pressing reset bring one call in total, although the reset also
    // changes several values of the counter.
    EXPECT_EQ(hints.mCalls, 1);
    EXPECT_EQ(table->mRows[1].mColor, ODD);
    mCounters->RemoveObserver(&hints);
}

} // namespace
