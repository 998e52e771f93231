// Real binary bodies with fields the record does not know, known fields of the
// wrong wire type, and required fields missing, also inside nested records.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>

#include "CustomPageAlarm_types.h"
#include "DataWidget_types.h"
#include "Pages_types.h"
#include "ProductionPage_types.h"
#include "UxServerCommand_types.h"
#include "libhmi/UxRecordCodec.h"
#include "tests/libhmi/WireBytes.h"
#include "tests/libhmi/support/RecordCatalog.h"
#include "tests/libhmi/support/WireOutline.h"

namespace {

using apache::thrift::TBase;
using apache::thrift::protocol::T_BOOL;
using apache::thrift::protocol::T_BYTE;
using apache::thrift::protocol::T_DOUBLE;
using apache::thrift::protocol::T_I16;
using apache::thrift::protocol::T_I32;
using apache::thrift::protocol::T_I64;
using apache::thrift::protocol::T_LIST;
using apache::thrift::protocol::T_STRING;
using apache::thrift::protocol::T_STRUCT;
using apache::thrift::protocol::TProtocolException;
using Kervanta::Services::Connector::UxRecordCodec;
using LibhmiTest::RecordCatalog;
using LibhmiTest::WireOutline;
using W = LibhmiTest::WireBytes;

// One field of each wire type under the given id.
std::vector<std::string> FieldsOfEveryType(int16_t id)
{
    // Payload sizes differ: 1, 1, 2, 4, 8 and 8 bytes, then a string with its length, a struct up
    // to its stop byte and a list with its count. A skip that takes the wrong number of bytes
    // loses its place, and the read fails or returns another size. int64_t{1} is needed for the
    // shift, since 1 << 40 overflows a 32-bit int.
    return {W::Field(T_BOOL, id, W::Bool(true)),
            W::Field(T_BYTE, id, W::I8(-5)),
            W::Field(T_I16, id, W::I16(300)),
            W::Field(T_I32, id, W::I32(70000)),
            W::Field(T_I64, id, W::I64(int64_t{1} << 40)),
            W::Field(T_DOUBLE, id, W::Double(2.5)),
            W::Field(T_STRING, id, W::String("unknown")),
            W::Field(T_STRUCT, id, W::Struct({W::Field(T_STRING, 1, W::String("nested"))})),
            W::Field(T_LIST, id, W::List(T_STRUCT, {W::Struct({}), W::Struct({})}))};
}

// UxPage is refused without its id, so each page body meant to be accepted starts with this field.
const std::string kPageId = W::Field(T_STRING, 1, W::String("home"));

struct FieldCase {
    const char* mName;
    const char* mRecord;
    std::string mBody;
    // When false, the read has to throw a TProtocolException of type INVALID_DATA; another
    // exception does not count.
    bool mAccepted;
    // Runs on the record after the read, accepted or not.
    std::function<void(const TBase&)> mCheck;
};

void PrintTo(const FieldCase& fieldCase, std::ostream* out)
{
    *out << fieldCase.mName;
}

template <class Record>
std::function<void(const TBase&)> Expect(std::function<void(const Record&)> check)
{
    // The cast to a reference throws std::bad_cast if Record is not the type that mRecord names,
    // so a mismatch in the table fails the test instead of reading the wrong members.
    return [check](const TBase& record) { check(dynamic_cast<const Record&>(record)); };
}

std::vector<FieldCase> Cases()
{
    std::vector<FieldCase> cases;
    // One case for each wire type in the list, under an id the page does not have. The nine cases
    // share a name, so their position tells them apart.
    for (const std::string& unknown : FieldsOfEveryType(11)) {
        // The unknown field comes last, right before the stop byte of the page, so a wrong skip
        // shows at once. An id list of 1 means that the field is dropped and not written again.
        cases.push_back({"unknown id 11 on a page", "UxPage", W::Struct({kPageId, unknown}), true,
                         Expect<UxPage>([](const UxPage& page) { EXPECT_EQ(WireOutline::Of(page).Ids(), "1"); })});
    }
    for (const std::string& unknown : FieldsOfEveryType(10)) {
        cases.push_back({"field 10 of a list tab, which it lacks", "UxAlarmListTab",
                         W::Struct({W::Field(T_STRING, 1, W::String("list")), unknown}), true,
                         Expect<UxAlarmListTab>([](const UxAlarmListTab& tab) {
                             EXPECT_EQ(tab.tabUid, "list");
                             EXPECT_EQ(WireOutline::Of(tab).Ids(), "1");
                         })});
    }
    for (const std::string& unknown : FieldsOfEveryType(8)) {
        cases.push_back({"field 8 of a chart tab, which it lacks", "UxAlarmChartTab",
                         W::Struct({W::Field(T_STRING, 1, W::String("chart")), unknown}), true,
                         Expect<UxAlarmChartTab>(
                             [](const UxAlarmChartTab& tab) { EXPECT_EQ(WireOutline::Of(tab).Ids(), "1"); })});
    }
    // The id is known but the type is not the expected struct, so the field is skipped like an
    // unknown one. pageHome is optional, hence the body is still accepted.
    cases.push_back({"page body sent as a string", "UxPage",
                     W::Struct({kPageId, W::Field(T_STRING, 2, W::String("home body"))}), true,
                     Expect<UxPage>([](const UxPage& page) { EXPECT_FALSE(page.__isset.pageHome); })});
    // The text 3 is not turned into a status number; a field whose wire type does not fit stays
    // unset.
    cases.push_back({"station status sent as a string", "UxRoundtableStation",
                     W::Struct({W::Field(T_STRING, 1, W::String("s5")), W::Field(T_STRING, 4, W::String("3"))}), true,
                     Expect<UxRoundtableStation>(
                         [](const UxRoundtableStation& station) { EXPECT_FALSE(station.__isset.stationStatus); })});
    // machineStationStatus names 0 to 3, yet 9 is stored as it came. Code that switches on a
    // status it has read needs a branch for such values.
    cases.push_back({"station status without a name", "UxRoundtableStation",
                     W::Struct({W::Field(T_STRING, 1, W::String("s5")), W::Field(T_I32, 4, W::I32(9))}), true,
                     Expect<UxRoundtableStation>([](const UxRoundtableStation& station) {
                         EXPECT_TRUE(station.__isset.stationStatus);
                         EXPECT_EQ(static_cast<int>(station.stationStatus), 9);
                     })});
    cases.push_back({"value without its URI", "UxBool", W::Struct({W::Field(T_BOOL, 1, W::Bool(true))}), true,
                     Expect<UxBool>([](const UxBool& value) {
                         EXPECT_TRUE(value.value);
                         EXPECT_FALSE(value.__isset.value_URI);
                     })});
    // The flag, not the text, says whether a value was sent, as an empty valueString could be
    // either.
    cases.push_back({"data change without its text", "UxGetSetValue",
                     W::Struct({W::Field(T_STRING, 1, W::String("amqp://x")), W::Field(T_BOOL, 2, W::Bool(true)),
                                W::Field(T_I32, 3, W::I32(4))}),
                     true, Expect<UxGetSetValue>([](const UxGetSetValue& value) {
                         EXPECT_FALSE(value.__isset.valueString);
                         EXPECT_EQ(value.valueString, "");
                     })});
    // Fields 1 to 5 are sent and bankerInput is not. Its flag is true all the same, because the
    // constructor sets it and the read leaves it alone, so this flag does not prove that the
    // sender gave a value.
    cases.push_back({"number widget without banker input", "UxDataDouble",
                     W::Struct({W::Field(T_STRUCT, 1, W::UxString("")),
                                W::Field(T_STRUCT, 2, W::Struct({W::Field(T_DOUBLE, 1, W::Double(1.5))})),
                                W::Field(T_STRUCT, 3, W::UxBool(false)), W::Field(T_STRUCT, 4, W::UxBool(false)),
                                W::Field(T_BYTE, 5, W::I8(2))}),
                     true, Expect<UxDataDouble>([](const UxDataDouble& number) {
                         EXPECT_EQ(number.numDigits, 2);
                         EXPECT_TRUE(number.__isset.bankerInput);
                         EXPECT_FALSE(number.bankerInput.value);
                     })});
    // One stop byte is a complete record when nothing is required; Decode returns 1.
    cases.push_back({"an empty table cell", "tableCell", W::FromHex("00"), true, nullptr});

    // Refused with INVALID_DATA, once the whole record has been read.
    cases.push_back({"page without its id", "UxPage",
                     W::Struct({W::Field(T_STRUCT, 8, W::UxString("header"))}), false,
                     Expect<UxPage>([](const UxPage& page) {
                         // The missing id is noticed after the last field, so the header has been
                         // stored by the time the read throws. A caller that catches the exception
                         // holds a partly filled record.
                         EXPECT_TRUE(page.__isset.header);
                         EXPECT_EQ(page.header.value, "header");
                     })});
    cases.push_back({"value with its URI only", "UxBool", W::Struct({W::Field(T_STRING, 2, W::String("amqp://x"))}),
                     false, nullptr});
    cases.push_back({"data change without its URI", "UxGetSetValue",
                     W::Struct({W::Field(T_STRING, 5, W::String("TRACE"))}), false, nullptr});
    cases.push_back({"heartbeat without its counter", "UxHeartbeat",
                     W::Struct({W::Field(T_STRING, 1, W::String("Zandor"))}), false, nullptr});
    // The same bytes as the accepted number widget but for field 5, so its absence is what
    // decides.
    cases.push_back({"number widget without its digits", "UxDataDouble",
                     W::Struct({W::Field(T_STRUCT, 1, W::UxString("")),
                                W::Field(T_STRUCT, 2, W::Struct({W::Field(T_DOUBLE, 1, W::Double(1.5))})),
                                W::Field(T_STRUCT, 3, W::UxBool(false)), W::Field(T_STRUCT, 4, W::UxBool(false))}),
                     false, nullptr});
    cases.push_back({"switch control without its right lamp flag", "UxDataBoolControl",
                     W::Struct({W::Field(T_STRUCT, 1, W::UxString("")),
                                W::Field(T_STRUCT, 2, W::Struct({W::Field(T_I32, 1, W::I32(0))})),
                                W::Field(T_STRUCT, 3, W::UxBool(false)), W::Field(T_STRUCT, 4, W::UxBool(false)),
                                W::Field(T_BOOL, 5, W::Bool(false)), W::Field(T_STRUCT, 10, W::UxBool(true))}),
                     false, nullptr});
    // Field 3 is sent with the wrong type and skipped. The outcome differs from the page body sent
    // as a string because this field is required, and a skipped field counts as missing.
    cases.push_back({"string list whose single text comes as a list", "UxStringList",
                     W::Struct({W::Field(T_STRUCT, 1, W::UxString("")), W::Field(T_STRUCT, 2, W::UxBool(true)),
                                W::Field(T_LIST, 3, W::List(T_STRUCT, {W::UxString("a")})),
                                W::Field(T_STRUCT, 4, W::UxString("a")), W::Field(T_STRUCT, 5, W::UxBool(false))}),
                     false, nullptr});
    // A number of another type is not converted to fit: the i32 in field 5 is skipped, and the row
    // id counts as missing.
    cases.push_back({"alarm row whose row id comes as an i32", "UxAlarmListRow",
                     W::Struct({W::Field(T_STRUCT, 1, W::Struct({W::Field(T_STRUCT, 1, W::UxBool(false))})),
                                W::Field(T_STRUCT, 2, W::Struct({})),
                                W::Field(T_STRUCT, 3, W::Struct({W::Field(T_I32, 1, W::I32(4))})),
                                W::Field(T_STRUCT, 4, W::UxBool(false)), W::Field(T_I32, 5, W::I32(1))}),
                     false, nullptr});
    cases.push_back({"gripper whose id comes as an i32", "UxRoundtableGripper",
                     W::Struct({W::Field(T_I32, 1, W::I32(1))}), false, nullptr});
    cases.push_back({"job tray without its button", "UxJobtray",
                     W::Struct({W::Field(T_STRUCT, 1, W::Struct({W::Field(T_I32, 1, W::I32(1))}))}), false, nullptr});
    // The gap lies in a record inside a list. The item makes its own check when it ends, and the
    // exception leaves through the list and the outer record.
    cases.push_back({"selection list whose item lacks its uID", "UxDataSelection",
                     W::Struct({W::Field(T_STRUCT, 1, W::UxString("")),
                                W::Field(T_STRUCT, 2, W::Struct({W::Field(T_I32, 1, W::I32(0))})),
                                W::Field(T_STRUCT, 3, W::UxBool(false)), W::Field(T_STRUCT, 4, W::UxBool(false)),
                                W::Field(T_LIST, 5,
                                         W::List(T_STRUCT, {W::Struct({W::Field(
                                                                           T_STRUCT, 1,
                                                                           W::Struct({W::Field(T_I32, 1, W::I32(0))})),
                                                                       W::Field(T_STRUCT, 2, W::UxString("en"))})}))}),
                     false, nullptr});
    // The CI tab is a lone stop byte. The AR tab carries its id as an empty string, which counts
    // as present, so the CI tab alone is at issue.
    cases.push_back({"station page whose CI tab lacks its id", "UxOstridProductionStationPage",
                     W::Struct({W::Field(T_STRUCT, 2, W::Struct({})),
                                W::Field(T_STRUCT, 3, W::Struct({W::Field(T_STRING, 1, W::String(""))}))}),
                     false, nullptr});
    // Field 4 is left out and the others from 1 to 7 are sent. An empty list has to travel as a
    // list of count 0; its absence is not read as empty.
    cases.push_back({"Torsel page without its empty entry list", "UxTorselProductionPage",
                     W::Struct({W::Field(T_STRUCT, 1, W::Struct({W::Field(T_STRUCT, 1, W::UxString(""))})),
                                W::Field(T_STRUCT, 2,
                                         W::Struct({W::Field(T_LIST, 1, W::List(T_STRUCT, {})),
                                                    W::Field(T_STRING, 2, W::String(""))})),
                                W::Field(T_STRUCT, 3, W::UxBool(false)), W::Field(T_STRUCT, 5, W::Struct({W::Field(T_I32, 1, W::I32(0))})),
                                W::Field(T_STRUCT, 6, W::Struct({W::Field(T_I32, 1, W::I32(0))})),
                                W::Field(T_STRUCT, 7, W::Struct({W::Field(T_I32, 1, W::I32(0))}))}),
                     false, nullptr});
    cases.push_back({"production eye with its image only", "UxZandorEye",
                     W::Struct({W::Field(T_STRUCT, 2, W::Struct({W::Field(T_STRUCT, 1, W::UxString(""))}))}), false,
                     nullptr});
    return cases;
}

class FieldHandling : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldHandling, ReadSkipsWhatItDoesNotKnowAndRefusesWhatIsMissing)
{
    const FieldCase& fieldCase = GetParam();
    const std::unique_ptr<TBase> record = RecordCatalog::Find(fieldCase.mRecord).mMake();
    if (fieldCase.mAccepted) {
        // The returned size must match the whole body: a skip that stopped short or ran on would
        // show here even if the fields came out right.
        EXPECT_EQ(UxRecordCodec::Decode(fieldCase.mBody, *record), fieldCase.mBody.size());
    } else {
        // EXPECT_THROW would check the class but not the type inside the exception. Anything other
        // than a TProtocolException passes this handler, and GoogleTest reports it as a failure.
        try {
            UxRecordCodec::Decode(fieldCase.mBody, *record);
            ADD_FAILURE() << "read accepted the body";
        } catch (const TProtocolException& error) {
            EXPECT_EQ(error.getType(), TProtocolException::INVALID_DATA) << error.what();
        }
    }
    // Cases with no check pass nullptr, which makes an empty function that must not be called.
    if (fieldCase.mCheck) {
        fieldCase.mCheck(*record);
    }
}

// Tests are numbered from 0 in the order of Cases: 0 to 8 are the page, 9 to 17 the list tab and
// 18 to 26 the chart tab, each in the order of FieldsOfEveryType. Number 12 is thus the i32 field
// on the list tab.
INSTANTIATE_TEST_SUITE_P(UxBodies, FieldHandling, testing::ValuesIn(Cases()));

} // namespace
