// Bodies byte for byte: default records, whose flags and defaults decide what
// goes on the wire, and a few filled ones. Expected bodies are spelt out in hex
// or built field by field from the encoding rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Actions_types.h"
#include "BaseTypes_types.h"
#include "DataEntry_types.h"
#include "DataWidget_types.h"
#include "UxServerCommand_types.h"
#include "libhmi/UxRecordCodec.h"
#include "tests/libhmi/WireBytes.h"
#include "tests/libhmi/support/RecordCatalog.h"

namespace {

using apache::thrift::protocol::T_BOOL;
using apache::thrift::protocol::T_BYTE;
using apache::thrift::protocol::T_DOUBLE;
using apache::thrift::protocol::T_I16;
using apache::thrift::protocol::T_I32;
using apache::thrift::protocol::T_I64;
using apache::thrift::protocol::T_LIST;
using apache::thrift::protocol::T_STRING;
using apache::thrift::protocol::T_STRUCT;
using Kervanta::Services::Connector::UxRecordCodec;
using LibhmiTest::RecordCatalog;
using W = LibhmiTest::WireBytes;

// A UxCommand as a default button, plus the optional fields given by id.
std::string Command(const std::vector<std::pair<int16_t, std::string>>& extra = {})
{
    // Each entry pairs a field id with the complete encoded field, header included. The id is kept
    // beside the bytes so that entries can be replaced and sorted without parsing them. These five
    // fields are what a UxCommand writes when nothing has been set.
    std::vector<std::pair<int16_t, std::string>> fields = {
        {1, W::Field(T_I32, 1, W::I32(0))},
        {2, W::Field(T_STRUCT, 2, W::UxBool(false))},
        {3, W::Field(T_STRUCT, 3, W::UxBool(false))},
        {4, W::Field(T_STRUCT, 4, W::UxString(""))},
        {16, W::Field(T_STRUCT, 16, W::UxString("bg-white"))},
    };
    // A given field replaces the default with the same id, otherwise it is added. Tile relies on
    // the first case for its label in field 4, UxJobtray on the second for its page in field 5. An
    // id repeated in extra replaces its earlier entry, so no id appears twice.
    for (const auto& field : extra) {
        bool replaced = false;
        for (auto& existing : fields) {
            if (existing.first == field.first) {
                existing.second = field.second;
                replaced = true;
            }
        }
        if (!replaced) {
            fields.push_back(field);
        }
    }
    // The record writes its fields in ascending id order and the comparison is byte for byte, so
    // added fields must move to their place. With an extra field 5 the order becomes 1, 2, 3, 4,
    // 5, 16. The ids are unique, so it doesn't matter that std::sort is not stable.
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> ordered;
    for (const auto& field : fields) {
        ordered.push_back(field.second);
    }
    return W::Struct(ordered);
}

// A page-change tile: target page, label (empty keeps the button's own), icons.
std::string Tile(const std::string& page, const std::string& label, const std::string& normal,
                 const std::string& touched, const std::string& disabled)
{
    // Field 4 is always passed, even with an empty label, which gives the same bytes as the
    // default. The command type in field 1 is left at 0. The page is a plain string, while the
    // label and the three icons are UxString structs with a field header of their own.
    return Command({{4, W::Field(T_STRUCT, 4, W::UxString(label))},
                    {5, W::Field(T_STRING, 5, W::String(page))},
                    {9, W::Field(T_STRUCT, 9, W::UxString(normal))},
                    {10, W::Field(T_STRUCT, 10, W::UxString(touched))},
                    {11, W::Field(T_STRUCT, 11, W::UxString(disabled))}});
}

// Wraps a tile as field id of the page that holds it and derives the three icon names from one
// stem: "alarms" becomes alarms.svg, alarms_touch.svg and alarms_dis.svg. A tile that shows one
// picture in all three states, such as the settings tile, has to call Tile directly.
std::string IconTile(int16_t id, const std::string& page, const std::string& label, const std::string& icon)
{
    const std::string base = "file://icons/" + icon;
    return W::Field(T_STRUCT, id, Tile(page, label, base + ".svg", base + "_touch.svg", base + "_dis.svg"));
}

// Returns four fields in a row without the stop byte, so it is not a complete struct. The caller
// puts it first in W::Struct and may add fields with higher ids behind it, as UxDataDouble does
// with 5 and 12. The current value comes in already encoded because its type differs from widget
// to widget.
std::string DefaultValueWidget(const std::string& currentValue)
{
    return W::Field(T_STRUCT, 1, W::UxString("")) + W::Field(T_STRUCT, 2, currentValue) +
           W::Field(T_STRUCT, 3, W::UxBool(false)) + W::Field(T_STRUCT, 4, W::UxBool(false));
}

// Holds raw bytes ready for comparison, whereas the two constants below are hex text that must go
// through W::FromHex. All of them must stay above kGolden, since constants in one source file are
// initialised from top to bottom and the table uses them.
const std::string kDefaultDataBool = W::Struct({DefaultValueWidget(W::UxBool(false))});
// Reads as type 0B for a string, field id 00 01 and a four-byte length of zero: 7 bytes with no
// characters behind them.
const std::string kEmptyStringField1 = "0B 00 01 00 00 00 00";
// The added 00 is the stop that ends the struct, which makes 8 bytes. Nested in another record it
// costs 3 more for the field header, so a page with one such tab has 3 + 8 and its own stop, 12 in
// all.
const std::string kDefaultTab = kEmptyStringField1 + " 00";

// One row of the table: how to make the record and what it must look like on the wire.
struct GoldenCase {
    // Shown in failure output and turned into the test's name, so it must stay unique once other
    // characters have become underscores.
    const char* mName;
    // A function and not a finished record, because the test needs two separate objects of the
    // same kind.
    std::function<std::unique_ptr<apache::thrift::TBase>()> mBuild;
    // Raw bytes, not hex text.
    std::string mBody;
};

// GoogleTest finds this overload through the namespace of GoldenCase and prints the name in place
// of a dump of the object's bytes.
void PrintTo(const GoldenCase& golden, std::ostream* out)
{
    *out << golden.mName;
}

// The catalog is searched when the returned function runs, not while the table is being built, so
// the table doesn't depend on the catalog being initialised first. Only the pointer is captured,
// so the name must outlive the function, as the string literals in the table do.
std::function<std::unique_ptr<apache::thrift::TBase>()> Default(const char* record)
{
    return [record] { return RecordCatalog::Find(record).mMake(); };
}

// The record type must be named at the call, because it can't be deduced from a lambda. Fill gets
// a newly made record on each call and should set the same values every time, since the test calls
// the builder twice.
template <class Record>
std::function<std::unique_ptr<apache::thrift::TBase>()> Built(std::function<void(Record&)> fill)
{
    return [fill] {
        auto record = std::make_unique<Record>();
        fill(*record);
        // The test handles every record through the Thrift base class, so ownership moves into a
        // pointer of that type.
        return std::unique_ptr<apache::thrift::TBase>(std::move(record));
    };
}

// Bodies follow the Thrift binary encoding: a type byte, a two-byte id and the value for each
// field, big-endian, then a 00 stop. UxInteger 5 is thus 08, 00 01, 00 00 00 05, 00. For 12.5,
// which is 1.5625 times 8, the double starts with 40 29. Nested structs bring their own stop:
// UxCycleAlarm ends in 00 00, one for the inner UxBool and one for the record. A changed default
// in a record shows up here as a failing row.
const std::vector<GoldenCase> kGolden = {
    // The page envelope writes its required id, the bodies only when flagged.
    {"UxPage", Default("UxPage"), W::FromHex("0B 00 01 00 00 00 00 00")},
    {"UxPageMessage", Default("UxPageMessage"), W::FromHex("00")},
    {"UxCustomPage", Default("UxCustomPage"), W::FromHex("00")},
    {"UxCycleAlarm", Default("UxCycleAlarm"),
     W::FromHex("08 00 01 00 00 00 00 0C 00 02 0B 00 01 00 00 00 00 00 0C 00 03 02 00 01 01 00 00")},
    // Records without required or defaulted fields are the field stop alone.
    {"UxAlarmType", Default("UxAlarmType"), W::FromHex("00")},
    {"UxAlarmListHeader", Default("UxAlarmListHeader"), W::FromHex("00")},
    {"UxInfiniteScroll", Default("UxInfiniteScroll"), W::FromHex("00")},
    {"UxAlarmPageTab", Default("UxAlarmPageTab"), W::FromHex("00")},
    {"UxAlarmChartConfigPage", Default("UxAlarmChartConfigPage"), W::FromHex("00")},
    {"UxOstridProductionPage", Default("UxOstridProductionPage"), W::FromHex("00")},
    {"UxOstridInspectionOverviewPage", Default("UxOstridInspectionOverviewPage"), W::FromHex("00")},
    {"UxOstridProductionStationCIARGeneral", Default("UxOstridProductionStationCIARGeneral"), W::FromHex("00")},
    {"UxOstridProductionTableLastJobs", Default("UxOstridProductionTableLastJobs"), W::FromHex("00")},
    {"UxOstridProductionLastJobsListHeader", Default("UxOstridProductionLastJobsListHeader"), W::FromHex("00")},
    {"UxBrenvikProductionPage", Default("UxBrenvikProductionPage"), W::FromHex("00")},
    {"UxHandlingLoadingUnloading", Default("UxHandlingLoadingUnloading"), W::FromHex("00")},
    {"UxWidget", Default("UxWidget"), W::FromHex("00")},
    {"tableCell", Default("tableCell"), W::FromHex("00")},
    {"UxCycleControl", Default("UxCycleControl"), W::FromHex("00")},
    // Tabs write their empty tab id alone: 8 bytes.
    {"UxAlarmListTab", Default("UxAlarmListTab"), W::FromHex(kDefaultTab)},
    {"UxAlarmChartTab", Default("UxAlarmChartTab"), W::FromHex(kDefaultTab)},
    {"UxBrenvikEyeTab", Default("UxBrenvikEyeTab"), W::FromHex(kDefaultTab)},
    {"UxBrenvikPauseTab", Default("UxBrenvikPauseTab"), W::FromHex(kDefaultTab)},
    {"UxBrenvikCombinedViewTab", Default("UxBrenvikCombinedViewTab"), W::FromHex(kDefaultTab)},
    {"UxOstridProductionStationCITab", Default("UxOstridProductionStationCITab"), W::FromHex(kDefaultTab)},
    {"UxOstridProductionStationARTab", Default("UxOstridProductionStationARTab"), W::FromHex(kDefaultTab)},
    {"UxQuorvelWoxCycleTab", Default("UxQuorvelWoxCycleTab"), W::FromHex("0B 00 04 00 00 00 00 00")},
    {"UxString", Default("UxString"), W::FromHex(kDefaultTab)},
    // A defaulted optional selected tab: 12 bytes.
    {"UxAlarmPage", Default("UxAlarmPage"), W::FromHex("0C 00 02 " + kDefaultTab + " 00")},
    {"UxQuorvelWoxCyclePage", Default("UxQuorvelWoxCyclePage"), W::FromHex("0C 00 03 " + kDefaultTab + " 00")},
    // The selected tab and both required tabs: 34 bytes.
    {"UxOstridProductionStationPage", Default("UxOstridProductionStationPage"),
     W::FromHex("0C 00 01 " + kDefaultTab + " 0C 00 02 " + kDefaultTab + " 0C 00 03 " + kDefaultTab + " 00")},
    {"UxBool", Default("UxBool"), W::FromHex("02 00 01 00 00")},
    // Defaults inside records.
    {"UxCommand", Default("UxCommand"), Command()},
    {"UxDataBool", Default("UxDataBool"), kDefaultDataBool},
    {"UxDataDouble", Default("UxDataDouble"),
     W::Struct({DefaultValueWidget(W::Struct({W::Field(T_DOUBLE, 1, W::Double(0.0))})),
                W::Field(T_BYTE, 5, W::I8(3)), W::Field(T_STRUCT, 12, W::UxBool(false))})},
    {"UxDataTable", Default("UxDataTable"),
     W::Struct({W::Field(T_LIST, 1, W::List(T_STRUCT, {})), W::Field(T_STRUCT, 2, W::UxBool(false)),
                W::Field(T_STRUCT, 3, W::UxBool(false)), W::Field(T_STRUCT, 4, W::UxBool(true))})},
    {"UxProgressBar", Default("UxProgressBar"),
     W::Struct({W::Field(T_STRUCT, 1, W::UxString("")), W::Field(T_STRUCT, 2, W::UxBool(false)),
                W::Field(T_STRUCT, 3, W::UxBool(true)),
                W::Field(T_STRUCT, 4, W::Struct({W::Field(T_DOUBLE, 1, W::Double(0.0))}))})},
    {"UxComboEntryList", Default("UxComboEntryList"),
     W::Struct({W::Field(T_STRUCT, 1, W::UxString("")),
                W::Field(T_STRUCT, 7,
                         W::Struct({DefaultValueWidget(W::Struct({W::Field(T_I32, 1, W::I32(0))})),
                                    W::Field(T_LIST, 5, W::List(T_STRUCT, {}))})),
                W::Field(T_STRUCT, 8, W::UxBool(false))})},
    {"UxHeaderAlarm", Default("UxHeaderAlarm"),
     W::Struct({W::Field(T_STRUCT, 1,
                         Tile("alarm", "", "file://icons/alarms.svg", "file://icons/alarms_touch.svg",
                              "file://icons/alarms_dis.svg"))})},
    {"UxJobtray", Default("UxJobtray"),
     W::Struct({W::Field(T_STRUCT, 1, W::Struct({W::Field(T_I32, 1, W::I32(0))})),
                W::Field(T_STRUCT, 2, Command({{5, W::Field(T_STRING, 5, W::String("jobDetail"))}}))})},
    {"UxPageHome", Default("UxPageHome"),
     W::Struct({W::Field(T_STRUCT, 1, W::UxString("v0.0.0.1 demo")), IconTile(2, "exit", "", "shutDown"),
                IconTile(3, "logs", "", "alarms"), IconTile(4, "user", "", "user"),
                IconTile(5, "support", "", "helpDesk"), IconTile(6, "production", "Production", "production"),
                IconTile(7, "manual", "Manual", "manual"),
                IconTile(8, "maintenance", "Maintenance", "maintenance"),
                W::Field(T_STRUCT, 9,
                         Tile("settings", "Settings", "file://icons/materialEditor.svg",
                              "file://icons/materialEditor.svg", "file://icons/materialEditor.svg"))})},
    // Filled records.
    {"set-value body", Built<UxGetSetValue>([](UxGetSetValue& value) {
         // The generated setters also mark optional fields as set, which a plain assignment would
         // not do, and an optional field without that mark is not written. Ids 1 and 5 follow each
         // other directly in the body: the unset fields between them leave no trace.
         value.__set_uri("amqp://system_Command_Value");
         value.__set_valueString("TRACE");
     }),
     W::Struct({W::Field(T_STRING, 1, W::String("amqp://system_Command_Value")),
                W::Field(T_STRING, 5, W::String("TRACE"))})},
    {"get-value body", Built<UxGetSetValue>([](UxGetSetValue& value) { value.__set_uri("mem://currentPage"); }),
     W::Struct({W::Field(T_STRING, 1, W::String("mem://currentPage"))})},
    {"heartbeat registration", Built<UxHeartbeat>([](UxHeartbeat& beat) { beat.__set_appId("Zandor"); }),
     W::Struct({W::Field(T_STRING, 1, W::String("Zandor")), W::Field(T_I32, 2, W::I32(0))})},
    {"UxInteger 5", Built<UxInteger>([](UxInteger& value) { value.__set_value(5); }),
     W::FromHex("08 00 01 00 00 00 05 00")},
    {"UxDouble 12.5", Built<UxDouble>([](UxDouble& value) { value.__set_value(12.5); }),
     W::FromHex("04 00 01 40 29 00 00 00 00 00 00 00")},
    {"UxLong above 32 bits", Built<UxLong>([](UxLong& value) { value.__set_value(-(int64_t{1} << 40)); }),
     W::Struct({W::Field(T_I64, 1, W::I64(-(int64_t{1} << 40)))})},
    {"UxString with an empty URI", Built<UxString>([](UxString& value) { value.__set_value_URI(""); }),
     W::Struct({W::Field(T_STRING, 1, W::String("")), W::Field(T_STRING, 2, W::String(""))})},
    {"UxWidget with index and switch", Built<UxWidget>([](UxWidget& widget) {
         // The default UxWidget is a lone stop byte, so both fields appear solely because they are
         // set here. The switch is a default UxDataBool and still writes its four fields.
         widget.__set_index(3);
         widget.__set_boolWidget(UxDataBool());
     }),
     W::Struct({W::Field(T_I16, 1, W::I16(3)), W::Field(T_STRUCT, 2, kDefaultDataBool)})},
    {"UxMultipleCommands without commands", Default("UxMultipleCommands"),
     W::Struct({W::Field(T_LIST, 1, W::List(T_STRUCT, {})), W::Field(T_I16, 2, W::I16(0))})},
    {"UxImage with alternative text", Built<UxImage>([](UxImage& image) { image.__set_altText("alt"); }),
     W::Struct({W::Field(T_STRUCT, 1, W::UxString("")), W::Field(T_STRING, 2, W::String("alt"))})},
    {"UxWidgetGroup in the second column", Built<UxWidgetGroup>([](UxWidgetGroup& group) {
         group.__set_groupUid("local");
         // Enums travel as 32-bit integers, and this one arrives as 2. The list in field 1 is
         // written although it is empty, whereas the group's other unset fields stay out.
         group.__set_col(widgetGroupUseCol::SECOND_COL);
     }),
     W::Struct({W::Field(T_LIST, 1, W::List(T_STRUCT, {})), W::Field(T_STRING, 2, W::String("local")),
                W::Field(T_I32, 7, W::I32(2))})},
    {"UxCommandList of a set-value button", Built<UxCommandList>([](UxCommandList& list) {
         // The expected body comes from Command with three extras: the type in field 1 replaces
         // the default 0 with 2, and fields 7 and 8 land between 4 and 16. The button's other
         // defaults, such as its white background, are still written.
         UxCommand button;
         button.__set_commandType(UxCommandType::SET_VALUE);
         button.__set_value_URI("amqp://page_exit_Command_Value");
         UxString data;
         data.__set_value("EXIT");
         button.__set_valueData(data);
         // The list is filled directly and without a setter, and it is written all the same.
         list.commands.push_back(button);
     }),
     W::Struct({W::Field(
         T_LIST, 1,
         W::List(T_STRUCT, {Command({{1, W::Field(T_I32, 1, W::I32(2))},
                                     {7, W::Field(T_STRING, 7, W::String("amqp://page_exit_Command_Value"))},
                                     {8, W::Field(T_STRUCT, 8, W::UxString("EXIT"))}})}))})},
};

// Adds nothing of its own; it exists to tie the table's rows to the test below.
class GoldenBytes : public testing::TestWithParam<GoldenCase> {};

// Checks both directions for one row: the record must encode to the expected body, and that body
// must decode and encode again to itself. The second half works from the expected bytes and not
// from the encoder's output, so reading is tested even when writing has failed.
TEST_P(GoldenBytes, RecordWritesExactlyTheseBytesAndReadsThemBack)
{
    const std::unique_ptr<apache::thrift::TBase> record = GetParam().mBuild();
    const std::string body = UxRecordCodec::Encode(*record);
    // Both sides are turned into hex so that a failure shows readable bytes; the bodies contain
    // zeros and other unprintable characters.
    EXPECT_EQ(W::ToHex(body), W::ToHex(GetParam().mBody));

    // What the body says, a record of the same kind holds again, byte for byte.
    std::unique_ptr<apache::thrift::TBase> fresh = GetParam().mBuild();
    // Decode returns the number of bytes it used. It must equal the whole length, so a reader that
    // stops early fails here even if the values look right.
    EXPECT_EQ(UxRecordCodec::Decode(GetParam().mBody, *fresh), GetParam().mBody.size());
    // Encoding again compares all written fields at once, with no need for an equality check per
    // record type.
    EXPECT_EQ(W::ToHex(UxRecordCodec::Encode(*fresh)), W::ToHex(GetParam().mBody));
}

// GoogleTest accepts only letters, digits and underscores in these names, so every other character
// is replaced: "UxDouble 12.5" becomes UxDouble_12_5. Two rows that end up with the same name
// would be refused as duplicates.
INSTANTIATE_TEST_SUITE_P(UxBodies, GoldenBytes, testing::ValuesIn(kGolden), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.mName)) {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

} // namespace
