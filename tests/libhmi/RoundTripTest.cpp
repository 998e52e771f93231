// Filled records of every kind through the binary protocol over a memory buffer
// and back, and what reading into a record that already holds values keeps.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CustomPageAlarm_types.h"
#include "CustomPagesOstrid_types.h"
#include "Pages_types.h"
#include "UxServerCommand_types.h"
#include "libhmi/UxRecordCodec.h"
#include "tests/libhmi/WireBytes.h"
#include "tests/libhmi/support/RecordCatalog.h"
#include "tests/libhmi/support/WireOutline.h"

namespace {

using Kervanta::Services::Connector::UxRecordCodec;
using LibhmiTest::RecordCatalog;
using LibhmiTest::WireOutline;
using W = LibhmiTest::WireBytes;

class RoundTrip : public testing::TestWithParam<RecordCatalog::Kind> {};

TEST_P(RoundTrip, FilledRecordComesBackEqualAndWritesTheSameBody)
{
    const RecordCatalog::Kind& kind = GetParam();
    const std::unique_ptr<apache::thrift::TBase> filled = RecordCatalog::Filled(kind);
    const std::string body = UxRecordCodec::Encode(*filled);

    std::unique_ptr<apache::thrift::TBase> decoded = kind.mMake();
    // Decode returns the number of bytes it read; the full size shows that nothing is left over.
    EXPECT_EQ(UxRecordCodec::Decode(body, *decoded), body.size());
    EXPECT_TRUE(kind.mEqual(*filled, *decoded)) << kind.mPrint(*decoded);
    // Encoding again compares what goes on the wire, flags included, and not just what mEqual
    // looks at.
    EXPECT_EQ(UxRecordCodec::Encode(*decoded), body);
    EXPECT_EQ(kind.mPrint(*decoded), kind.mPrint(*filled));

    // The same body read again into the same record changes nothing.
    UxRecordCodec::Decode(body, *decoded);
    // This fails if a read appended to lists instead of replacing them, as a filled list would
    // double.
    EXPECT_TRUE(kind.mEqual(*filled, *decoded));

    // A copy takes every field and every flag.
    const std::unique_ptr<apache::thrift::TBase> copy = kind.mCopy(*filled);
    EXPECT_TRUE(kind.mEqual(*filled, *copy));
    EXPECT_EQ(UxRecordCodec::Encode(*copy), body);
}

INSTANTIATE_TEST_SUITE_P(UxRecords, RoundTrip, testing::ValuesIn(RecordCatalog::All()),
                         [](const testing::TestParamInfo<RecordCatalog::Kind>& info) { return info.param.mName; });

TEST(UxReadIntoFilledRecord, OptionalFieldsTheBodyLacksStayAsTheyWere)
{
    UxGetSetValue first;
    first.__set_uri("amqp://page_production_Command_Value");
    first.__set_valueString("TRACE");
    UxGetSetValue record;
    UxRecordCodec::Decode(UxRecordCodec::Encode(first), record);

    UxGetSetValue second;
    second.__set_uri("amqp://system_Command_Value");
    // A read touches the fields found in the body and leaves the rest with their flags, so TRACE
    // from the first body survives. Reusing a record therefore mixes old and new values; a fresh
    // record is needed to see the body alone.
    UxRecordCodec::Decode(UxRecordCodec::Encode(second), record);

    EXPECT_EQ(record.uri, "amqp://system_Command_Value");
    EXPECT_TRUE(record.__isset.valueString);
    EXPECT_EQ(record.valueString, "TRACE");
}

TEST(UxReadIntoFilledRecord, ListsAreReplacedNotAppended)
{
    UxOstridProductionPage two;
    two.__set_jobTrays(std::vector<UxJobtray>(2));
    UxOstridProductionPage one;
    one.__set_jobTrays(std::vector<UxJobtray>(1));
    // Changed in place, but the setter above has already raised the flag of jobTrays, so the value
    // travels.
    one.jobTrays[0].id.__set_value(7);

    UxOstridProductionPage record;
    UxRecordCodec::Decode(UxRecordCodec::Encode(two), record);
    UxRecordCodec::Decode(UxRecordCodec::Encode(one), record);

    // Appending would give 3. The assertion ends the test on a mismatch, as the next line indexes
    // the first tray.
    ASSERT_EQ(record.jobTrays.size(), 1u);
    EXPECT_EQ(record.jobTrays[0].id.value, 7);
}

TEST(UxReadIntoDefaultRecord, DefaultedOptionalFieldsTheBodyLacksKeepTheirDefaultAndFlag)
{
    UxAlarmPage alarm;
    // The body is a lone stop byte, so the 2 expected below comes from a flag the constructor set.
    UxRecordCodec::Decode(W::FromHex("00"), alarm);
    EXPECT_EQ(WireOutline::Of(alarm).Ids(), "2");

    UxPageHome written;
    written.__isset.button3 = false;
    written.__isset.button4 = false;
    UxPageHome home;
    UxRecordCodec::Decode(UxRecordCodec::Encode(written), home);
    // The body has neither button, so these flags and values are those home was constructed with.
    // The reader cannot tell that the sender had cleared them.
    EXPECT_TRUE(home.__isset.button3);
    EXPECT_TRUE(home.__isset.button4);
    EXPECT_EQ(home.button3.newPageId, "maintenance");
    EXPECT_EQ(home.button4.label.value, "Settings");
}

TEST(UxReadIntoFilledRecord, AnEmptyStructLeavesEveryFieldAndFlag)
{
    const RecordCatalog::Kind& kind = RecordCatalog::Find("UxOstridInspectionOverviewPage");
    const std::unique_ptr<apache::thrift::TBase> filled = RecordCatalog::Filled(kind);
    const std::unique_ptr<apache::thrift::TBase> record = kind.mCopy(*filled);
    UxRecordCodec::Decode(W::FromHex("00"), *record);
    EXPECT_TRUE(kind.mEqual(*filled, *record));
}

TEST(UxRecordSwap, ExchangesFieldsAndFlags)
{
    UxAlarmPageTab withChart;
    withChart.__set_alarmChartTab(UxAlarmChartTab());
    withChart.alarmChartTab.__set_tabUid("chart");
    UxAlarmPageTab empty;

    // Unqualified, so the records' own swap is found through the argument type. Afterwards the
    // names are crossed: withChart holds the empty tab and empty holds the chart.
    swap(withChart, empty);

    EXPECT_EQ(WireOutline::Of(withChart).Ids(), "");
    EXPECT_EQ(WireOutline::Of(empty).Ids(), "2");
    EXPECT_EQ(empty.alarmChartTab.tabUid, "chart");
}

TEST(UxRecordAssignment, CopiesTheFlagsWithTheFields)
{
    UxOstridProductionPage source;
    source.__set_roundtable(UxRoundtable());
    UxOstridProductionPage target;
    target = source;
    EXPECT_EQ(WireOutline::Of(target).Ids(), "5");

    // The value of roundtable stays in source; just the flag goes. target still has the flag from
    // the first assignment, so the second must clear it and not merely add flags.
    source.__isset.roundtable = false;
    target = source;
    EXPECT_EQ(WireOutline::Of(target).Ids(), "");
}

} // namespace
