// The printers' text of records and the names of the enumerations.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Actions_types.h"
#include "BaseTypes_types.h"
#include "CustomPageAlarm_types.h"
#include "CustomPagesOstrid_types.h"
#include "Cycle_types.h"
#include "DataEntry_types.h"
#include "DataWidget_types.h"
#include "GeneralHMIParts_types.h"
#include "Pages_types.h"
#include "ProductionPage_types.h"
#include "ProjectBrenvik_types.h"
#include "ProjectQuorvel_types.h"
#include "Trays_types.h"
#include "Ux_types.h"

namespace {

template <class Record>
std::string Text(const Record& record)
{
    std::ostringstream out;
    out << record;
    return out.str();
}

// Record is named at the call, since a lambda gives nothing to deduce it from. The returned
// function makes and prints the record when the test runs, not while the table is built, so kTexts
// holds recipes and no records.
template <class Record>
std::function<std::string()> Printed(std::function<void(Record&)> fill = nullptr)
{
    return [fill] {
        Record record;
        // No fill stands for the default record; calling an empty std::function would throw
        // std::bad_function_call.
        if (fill) {
            fill(record);
        }
        return Text(record);
    };
}

struct TextCase {
    const char* mName;
    std::function<std::string()> mPrint;
    std::string mText;
};

void PrintTo(const TextCase& textCase, std::ostream* out)
{
    *out << textCase.mName;
}

// The default texts of two records that occur inside many others. An optional field without its
// flag prints as null in angle brackets, and a bool prints as 0 or 1. Both strings must stand
// above kTexts, which joins them into its texts during initialisation.
const std::string kEmptyString = "UxString(value=, value_URI=<null>)";
const std::string kFalse = "UxBool(value=0, value_URI=<null>)";

// Required fields print whatever they hold, optional ones just when their flag is set, and nested
// records print in full. An enumeration value without a name prints as its number, such as type=0
// in a default UxCycleAlarm, as ALARM_TYPE names 1 and 2. The double 0.1 has no exact binary form,
// so 17 digits give 0.10000000000000001. Texts are compared whole, so a new field in a record
// changes its entry here and those of the records that print it nested.
const std::vector<TextCase> kTexts = {
    {"default UxBool", Printed<UxBool>(), "UxBool(value=0, value_URI=<null>)"},
    {"UxInteger 5", Printed<UxInteger>([](UxInteger& value) { value.__set_value(5); }),
     "UxInteger(value=5, value_URI=<null>)"},
    {"UxString with a URI",
     Printed<UxString>([](UxString& value) {
         value.__set_value("Zandor");
         value.__set_value_URI("amqp://page_bird_view_AppName_Value");
     }),
     "UxString(value=Zandor, value_URI=amqp://page_bird_view_AppName_Value)"},
    {"doubles with 17 significant digits", Printed<UxDouble>([](UxDouble& value) { value.__set_value(0.1); }),
     "UxDouble(value=0.10000000000000001, value_URI=<null>)"},
    {"default UxPage", Printed<UxPage>(),
     "UxPage(id=, pageHome=<null>, pageMenu=<null>, pageSimpleCycle=<null>, pageDataTree=<null>, "
     "pageMessage=<null>, pageCustom=<null>, header=<null>, disableBackBtn=<null>, pageBirdView=<null>)"},
    {"default UxAlarmListHeader", Printed<UxAlarmListHeader>(),
     "UxAlarmListHeader(alarmType=<null>, date=<null>, time=<null>, statusType=<null>, number=<null>, "
     "information=<null>, batch=<null>)"},
    {"default UxOstridInspectionOverviewPage", Printed<UxOstridInspectionOverviewPage>(),
     "UxOstridInspectionOverviewPage(imageCI=<null>, imageAR=<null>, resultInfo=<null>, captionCI=<null>, "
     "captionAR=<null>, result=<null>, cycleControl=<null>, poweredBy=<null>, imageTolvex=<null>)"},
    {"default UxOstridProductionStationPage", Printed<UxOstridProductionStationPage>(),
     "UxOstridProductionStationPage(selectedTab=" + kEmptyString +
         ", ciTab=UxOstridProductionStationCITab(tabUid=, tabIndex=<null>, ciArGeneral=<null>, tabLabel=<null>)"
         ", arTab=UxOstridProductionStationARTab(tabUid=, tabIndex=<null>, ciArGeneral=<null>, tabLabel=<null>))"},
    {"default UxRoundtableStation", Printed<UxRoundtableStation>(),
     "UxRoundtableStation(stationUid=, stationIndex=<null>, btnStation=<null>, stationStatus=<null>, "
     "warningExists=<null>, errorExists=<null>, iconNormal=<null>, iconSelected=<null>)"},
    {"default UxBrenvikPauseTab", Printed<UxBrenvikPauseTab>(),
     "UxBrenvikPauseTab(tabUid=, tabIndex=<null>, tabLabel=<null>, tabVisible=<null>, tabEnabled=<null>, "
     "image=<null>, positionModifierGroup=<null>)"},
    {"default UxQuorvelWoxCycleTab", Printed<UxQuorvelWoxCycleTab>(),
     "UxQuorvelWoxCycleTab(image=<null>, jobInfo=<null>, resultInfo=<null>, tabUid=, tabIndex=<null>, "
     "tabLabel=<null>, tabVisible=<null>, tabEnabled=<null>)"},
    {"default UxCycleAlarm shows its type as a number", Printed<UxCycleAlarm>(),
     "UxCycleAlarm(type=0, message=" + kEmptyString + ", acknowledged=UxBool(value=1, value_URI=<null>))"},
    {"an alarm type without a name",
     Printed<UxCycleAlarm>([](UxCycleAlarm& alarm) { alarm.__set_type(static_cast<ALARM_TYPE::type>(7)); }),
     "UxCycleAlarm(type=7, message=" + kEmptyString + ", acknowledged=UxBool(value=1, value_URI=<null>))"},
    {"a render type by name",
     Printed<UxDataBool>([](UxDataBool& widget) { widget.__set_renderType(RENDER_TYPE_BOOL::STATUS); }),
     "UxDataBool(label=" + kEmptyString + ", currentValue=" + kFalse + ", readonly=" + kFalse + ", disable=" +
         kFalse + ", defaultValue=<null>, visible=<null>, renderType=STATUS, switchStateNames=<null>)"},
    {"a render type without a name",
     Printed<UxDataBool>(
         [](UxDataBool& widget) { widget.__set_renderType(static_cast<RENDER_TYPE_BOOL::type>(5)); }),
     "UxDataBool(label=" + kEmptyString + ", currentValue=" + kFalse + ", readonly=" + kFalse + ", disable=" +
         kFalse + ", defaultValue=<null>, visible=<null>, renderType=5, switchStateNames=<null>)"},
    {"a station status without a name",
     Printed<UxRoundtableStation>([](UxRoundtableStation& station) {
         station.__set_stationUid("s6");
         // machineStationStatus names 0 to 3, so 4 has to come through a cast and prints as its
         // number.
         station.__set_stationStatus(static_cast<machineStationStatus::type>(4));
     }),
     "UxRoundtableStation(stationUid=s6, stationIndex=<null>, btnStation=<null>, stationStatus=4, "
     "warningExists=<null>, errorExists=<null>, iconNormal=<null>, iconSelected=<null>)"},
    // The i8 fields print as numbers, like every other integer.
    {"digits of a number widget", Printed<UxDataDouble>(),
     "UxDataDouble(label=" + kEmptyString + ", currentValue=UxDouble(value=0, value_URI=<null>), readonly=" +
         kFalse + ", disable=" + kFalse +
         ", numDigits=3, defaultValue=<null>, minValue=<null>, maxValue=<null>, unit=<null>, visible=<null>, "
         "defaultPosEntry=<null>, bankerInput=" + kFalse + ")"},
    {"user level of a session", Printed<UxUserSession>([](UxUserSession& session) {
         session.__set_userName("tech");
         // 65 is the code of the letter A: an i8 streamed as a character would print userLevel=A,
         // so the number in the expected text shows that it is widened to an integer first.
         session.__set_userLevel(65);
     }),
     "UxUserSession(uid=, language=, userName=tech, userLevel=65, clientIp=)"},
    {"lists in brackets", Printed<tableRow>([](tableRow& row) { row.cells.resize(2); }),
     "tableRow(cells=[tableCell(stringValue=<null>, intValue=<null>, doubleValue=<null>, command=<null>), "
     "tableCell(stringValue=<null>, intValue=<null>, doubleValue=<null>, command=<null>)])"},
    {"an aligned row of buttons",
     Printed<UxMultipleCommands>(
         [](UxMultipleCommands& row) { row.__set_aligned(UxCommandAlignment::CENTER); }),
     "UxMultipleCommands(commands=[], maxButtonsPerRow=0, aligned=CENTER)"},
    {"a widget group", Printed<UxWidgetGroup>([](UxWidgetGroup& group) {
         // Three fields are set here; groupLabel, groupVisible and groupEnabled are not and keep
         // their null mark.
         group.__set_groupUid("machine");
         group.__set_groupIndex(1);
         group.__set_col(widgetGroupUseCol::FIRST_COL);
     }),
     "UxWidgetGroup(widgets=[], groupUid=machine, groupIndex=1, groupLabel=<null>, groupVisible=<null>, "
     "groupEnabled=<null>, col=FIRST_COL)"},
};

class TextForm : public testing::TestWithParam<TextCase> {};

TEST_P(TextForm, PrinterWritesTheRecordAsText)
{
    // mPrint builds and prints the record here, so an exception from a setter or printer fails
    // this one case and by default leaves the others to run.
    EXPECT_EQ(GetParam().mPrint(), GetParam().mText);
}

INSTANTIATE_TEST_SUITE_P(UxRecords, TextForm, testing::ValuesIn(kTexts));

// One enumeration: its name map and its to_string, both by value.
struct EnumerationCase {
    const char* mName;
    // A reference to the map Thrift generates, which is global and outlives the case. It makes the
    // struct copyable but not assignable.
    const std::map<int, const char*>& mNames;
    // Takes an int so that cases of different enumeration types fit one struct; the cast to the
    // real type happens inside.
    std::function<std::string(int)> mToString;
    std::function<std::string(int)> mStreamed;
    std::map<int, std::string> mExpected;
    // Has to be a value absent from mExpected, or the fallback to a number would not be tried.
    int mUnnamed;
};

void PrintTo(const EnumerationCase& enumeration, std::ostream* out)
{
    *out << enumeration.mName;
}

// Enumeration is the struct Thrift wraps around an enum, whose values have the nested type named
// type. The two lambdas hide that type behind int, one through to_string and one through the
// stream operator, as these are separate functions that could disagree.
template <class Enumeration>
EnumerationCase Enumerated(const char* name, const std::map<int, const char*>& names,
                           std::map<int, std::string> expected, int unnamed)
{
    auto viaToString = [](int value) { return to_string(static_cast<typename Enumeration::type>(value)); };
    auto viaStream = [](int value) {
        std::ostringstream out;
        out << static_cast<typename Enumeration::type>(value);
        return out.str();
    };
    // The order follows the members of EnumerationCase. expected came in by value and is moved;
    // names is bound as a reference, so the map given must be a lasting one and not a temporary.
    return {name, names, viaToString, viaStream, std::move(expected), unnamed};
}

std::vector<EnumerationCase> Enumerations()
{
    // The name maps are just bound here; their contents are first read inside the test, when the
    // globals are initialised. As for the unnamed values, widgetGroupUseCol and ALARM_TYPE start
    // at 1, so 0 serves there, alarmStatus takes -1 to try a negative, and the rest go past the
    // highest name.
    return {
        Enumerated<UxCommandType>("UxCommandType", _UxCommandType_VALUES_TO_NAMES,
                                  {{0, "CHANGE_PAGE"}, {1, "SEND_EVENT"}, {2, "SET_VALUE"}, {3, "INC_VALUE"}}, 7),
        Enumerated<UxCommandAlignment>("UxCommandAlignment", _UxCommandAlignment_VALUES_TO_NAMES,
                                       {{0, "LEFT"}, {1, "CENTER"}, {2, "RIGHT"}}, 3),
        Enumerated<RENDER_TYPE_BOOL>("RENDER_TYPE_BOOL", _RENDER_TYPE_BOOL_VALUES_TO_NAMES,
                                     {{0, "DEFAULT"}, {1, "STATUS"}}, 5),
        Enumerated<RENDER_TYPE_TABLE>("RENDER_TYPE_TABLE", _RENDER_TYPE_TABLE_VALUES_TO_NAMES,
                                      {{0, "DEFAULT"}, {1, "OSTRID"}}, 9),
        Enumerated<widgetGroupUseCol>("widgetGroupUseCol", _widgetGroupUseCol_VALUES_TO_NAMES,
                                      {{1, "FIRST_COL"}, {2, "SECOND_COL"}, {3, "THIRD_COL"}}, 0),
        Enumerated<ALARM_TYPE>("ALARM_TYPE", _ALARM_TYPE_VALUES_TO_NAMES, {{1, "ALARM_WARNING"}, {2, "ALARM_ERROR"}},
                               0),
        Enumerated<machineStationStatus>(
            "machineStationStatus", _machineStationStatus_VALUES_TO_NAMES,
            {{0, "STATION_RUNNING"}, {1, "STATION_FINISHED"}, {2, "STATION_WARNING"}, {3, "STATION_ERROR"}}, 4),
        Enumerated<alarmStatus>("alarmStatus", _alarmStatus_VALUES_TO_NAMES,
                                {{0, "ALARM_STATUS_DEFAULT"}, {1, "ALARM_STATUS_WARNING"}, {2, "ALARM_STATUS_ERROR"}},
                                -1),
        Enumerated<lensPositionOstridMachine>("lensPositionOstridMachine", _lensPositionOstridMachine_VALUES_TO_NAMES,
                                              {{0, "POS1_LENSTRAY"},
                                               {1, "POS2_LOADING"},
                                               {2, "POS3_ROUNDTABLE"},
                                               {3, "POS4_UNDLOADING"},
                                               {4, "POS5_JOBTRAY"}},
                                              9),
    };
}

class EnumerationNames : public testing::TestWithParam<EnumerationCase> {};

TEST_P(EnumerationNames, NamedValuesGiveTheirNamesAndOthersTheirNumber)
{
    const EnumerationCase& enumeration = GetParam();
    std::map<int, std::string> names;
    for (const auto& entry : enumeration.mNames) {
        // The const char* becomes a std::string, so that names compare by their letters and not by
        // address.
        names[entry.first] = entry.second;
    }
    // Comparing whole maps also fails on a name that the enumeration has and the expected list
    // lacks; a loop over mExpected would pass over it.
    EXPECT_EQ(names, enumeration.mExpected);
    for (const auto& entry : enumeration.mExpected) {
        EXPECT_EQ(enumeration.mToString(entry.first), entry.second);
        EXPECT_EQ(enumeration.mStreamed(entry.first), entry.second);
    }
    // The fallback is the plain decimal number, sign included, so -1 gives the text -1.
    EXPECT_EQ(enumeration.mToString(enumeration.mUnnamed), std::to_string(enumeration.mUnnamed));
    EXPECT_EQ(enumeration.mStreamed(enumeration.mUnnamed), std::to_string(enumeration.mUnnamed));
}

// These names are valid identifiers, so unlike the case names of kTexts they can serve as test
// names; two entries of one name would clash.
INSTANTIATE_TEST_SUITE_P(UxEnumerations, EnumerationNames, testing::ValuesIn(Enumerations()),
                         [](const testing::TestParamInfo<EnumerationCase>& info) { return std::string(info.param.mName); });

} // namespace
