// Every record against its field table: ids, names, wire types, nested record
// types, which fields are required, and which optional fields start set.
//
// A row lists the fields as "id name:type"; "!" marks a required field, "=" an
// optional field whose default sets its flag from construction. Enumeration
// types are named; they travel as i32.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>

#include "tests/libhmi/support/FillingProtocol.h"
#include "tests/libhmi/support/RecordCatalog.h"
#include "tests/libhmi/support/WireOutline.h"

namespace {

using LibhmiTest::FillingProtocol;
using LibhmiTest::RecordCatalog;
using LibhmiTest::WireOutline;

// One record and its expected fields. The fields are a std::string, not a literal, because several
// rows are put together at start-up from the shared fragments below.
struct SchemaRow {
    // Serves as the key for RecordCatalog::Find and also as the suffix of the test name, so it has
    // to match the catalog's spelling exactly and may hold only letters, digits and underscores.
    const char* mRecord;
    std::string mFields;
};

// Fields 1 to 5 shared by several tab records. It ends without a comma, so a row that goes on has
// to start its own part with ", 6 ...". This and the other fragments must stay above kSchemas:
// globals in one source file are initialized in order of definition, and the rows read these
// strings while they are built.
const std::string kTabHeader =
    "1 tabUid:string!, 2 tabIndex:i16, 3 tabLabel:UxString, 4 tabVisible:UxBool, 5 tabEnabled:UxBool";
// Stops right after the colon so that each widget can add the type of its own value: with
// "UxBool!, " appended, field 2 reads "2 currentValue:UxBool!".
const std::string kValueWidgetHead =
    "1 label:UxString!, 2 currentValue:";
// Kept apart from the head above because UxDataBoolControl and UxDataSelection share fields 3 and
// 4 but name their field 2 differently.
const std::string kReadonlyDisable = "3 readonly:UxBool!, 4 disable:UxBool!";

// Writes a run of UxCommand fields in table notation, with the marker put on each. Buttons(1, 2,
// "!") gives "1 button1:UxCommand!, 2 button2:UxCommand!", and an empty marker leaves the fields
// optional. The field id is also the number in the name, so this does not fit UxPageHome, where
// button1 is field 6. A range whose first id is above its last gives an empty string.
std::string Buttons(int first, int last, const char* marker)
{
    std::string text;
    for (int id = first; id <= last; ++id) {
        // The separator goes in front of every field but the first, so the result has no trailing
        // comma and the caller adds its own between two runs.
        text += (text.empty() ? "" : ", ") + std::to_string(id) + " button" + std::to_string(id) + ":UxCommand" + marker;
    }
    return text;
}

// The expected wire contract, compared as text by the tests below. Fields must stand in the order
// in which the record writes them, and gaps in the ids are part of the contract: UxAlarmListTab
// goes from 9 to 11 and UxAlarmChartTab from 7 to 9. A field takes at most one marker, as its last
// character. A comma always ends a field, so a type with a comma inside, such as a map, could not
// be written here.
const std::vector<SchemaRow> kSchemas = {
    // Base values
    {"UxBool", "1 value:bool!, 2 value_URI:string"},
    {"UxInteger", "1 value:i32!, 2 value_URI:string"},
    {"UxLong", "1 value:i64!, 2 value_URI:string"},
    {"UxDouble", "1 value:double!, 2 value_URI:string"},
    {"UxString", "1 value:string!, 2 value_URI:string"},
    // Actions
    {"UxCommand",
     "1 commandType:UxCommandType!, 2 running:UxBool=, 3 disable:UxBool=, 4 label:UxString=, 5 newPageId:string, "
     "6 eventId:string, 7 value_URI:string, 8 valueData:UxString, 9 iconNormal:UxString, 10 iconTouched:UxString, "
     "11 iconDisabled:UxString, 12 iconRunning:UxString, 13 visible:UxBool, 14 hasStatusLight:bool, "
     "15 statusLightValue:UxBool, 16 bgColor:UxString=, 17 allowRepetition:UxBool"},
    {"UxMultipleCommands", "1 commands:list<UxCommand>!, 2 maxButtonsPerRow:i16!, 3 aligned:UxCommandAlignment"},
    {"UxCommandList", "1 commands:list<UxCommand>!"},
    // Server commands and sessions
    {"UxGetSetValue",
     "1 uri:string!, 2 valueBool:bool, 3 valueInt:i32, 4 valueDouble:double, 5 valueString:string, "
     "6 useEventCall:bool"},
    {"UxHeartbeat", "1 appId:string!, 2 value:i32!"},
    {"UxUserSession", "1 uid:string!, 2 language:string!, 3 userName:string!, 4 userLevel:i8!, 5 clientIp:string!"},
    // Value widgets
    {"UxDataBool", kValueWidgetHead + "UxBool!, " + kReadonlyDisable +
                       ", 5 defaultValue:UxBool, 6 visible:UxBool, 7 renderType:RENDER_TYPE_BOOL, "
                       "8 switchStateNames:list<UxString>"},
    {"UxDataBoolControl",
     "1 label:UxString!, 2 currentSwitchState:UxInteger!, " + kReadonlyDisable +
         ", 5 hasLeftControlLight:bool!, 6 hasRightControlLight:bool!, 7 defaultSwitchState:UxInteger, "
         "8 visible:UxBool, 9 leftControlLightStatus:UxBool, 10 rightControlLightStatus:UxBool, "
         "11 switchStateNames:list<UxString>"},
    {"UxDataString", kValueWidgetHead + "UxString!, " + kReadonlyDisable +
                         ", 5 defaultValue:UxString, 6 visible:UxBool, 7 keyPadEntry:UxBool"},
    {"UxDataText", kValueWidgetHead + "UxString!, " + kReadonlyDisable + ", 5 defaultValue:UxString, 6 visible:UxBool"},
    {"UxDataInt", kValueWidgetHead + "UxInteger!, " + kReadonlyDisable +
                      ", 5 defaultValue:UxInteger, 6 minValue:UxInteger, 7 maxValue:UxInteger, 8 unit:UxString, "
                      "9 visible:UxBool, 10 defaultPosEntry:UxBool"},
    {"UxDataDouble", kValueWidgetHead + "UxDouble!, " + kReadonlyDisable +
                         ", 5 numDigits:i8!, 6 defaultValue:UxDouble, 7 minValue:UxDouble, 8 maxValue:UxDouble, "
                         "9 unit:UxString, 10 visible:UxBool, 11 defaultPosEntry:UxBool, 12 bankerInput:UxBool="},
    // Selection and list widgets
    {"UxDataSelection", "1 label:UxString!, 2 currentUID:UxInteger!, " + kReadonlyDisable +
                            ", 5 items:list<UxDataSelectionItem>!, 6 defaultUID:UxInteger, 7 visible:UxBool"},
    {"UxDataSelectionItem",
     "1 index:UxInteger!, 2 label:UxString!, 3 uID:UxInteger!, 4 visible:UxBool, 5 image_data:UxString"},
    {"UxComboEntryList",
     "1 label:UxString!, 2 visible:UxBool, 3 stringValue:UxDataString, 4 intValue:UxDataInt, "
     "5 doubleValue:UxDataDouble, 6 boolValue:UxDataBool, 7 selection:UxDataSelection!, 8 listFirst:UxBool!"},
    // The peer calls field 1 "list", a reserved word of the definition language.
    {"UxAddRemoveListItem", "1 list_:UxDataSelection!, 2 itemToAddRemove:UxDataSelectionItem!"},
    {"UxStringList",
     "1 label:UxString!, 2 visible:UxBool!, 3 items:UxString!, 4 selection:UxString!, 5 disable:UxBool!"},
    {"UxMultiStringList",
     "1 label:UxString!, 2 visible:UxBool!, 3 items:list<UxStringList>!, 4 selection:UxString!, 5 disable:UxBool!"},
    // Image, table and progress widgets
    {"UxImage",
     "1 image_data:UxString!, 2 altText:string, 3 visible:UxBool, 4 pointerEnable:UxBool, "
     "5 lastClickedXPos:UxDouble, 6 lastClickedYPos:UxDouble, 7 enableDoubleTap:UxBool, 8 enableZoom:UxBool"},
    {"tableCell",
     "1 stringValue:UxDataString, 2 intValue:UxDataInt, 3 doubleValue:UxDataDouble, 4 command:UxCommand"},
    {"tableRow", "1 cells:list<tableCell>!"},
    {"UxDataTable",
     "1 rows:list<tableRow>!, 2 readonly:UxBool!, 3 disable:UxBool!, 4 visible:UxBool!, "
     "5 renderType:RENDER_TYPE_TABLE, 6 hasHeaderRow:UxBool, 7 formatFirstColumn:UxBool, "
     "8 formatLastColumn:UxBool, 9 hasResultRow:UxBool"},
    {"UxProgressBar", "1 label:UxString!, 2 visible:UxBool!, 3 readonly:UxBool!, 4 currentValue:UxDouble!"},
    // Layout containers
    {"UxWidget",
     "1 index:i16, 2 boolWidget:UxDataBool, 3 stringWidget:UxDataString, 4 intWidget:UxDataInt, "
     "5 doubleWidget:UxDataDouble, 6 imageWidget:UxImage, 7 actionWidget:UxCommand, "
     "8 selectionWidget:UxDataSelection, 9 boolControlWidget:UxDataBoolControl, "
     "10 multipleActionWidgets:UxMultipleCommands, 11 tableWidget:UxDataTable, 12 textWidget:UxDataText, "
     "13 comboEntryWidget:UxComboEntryList, 14 progressBarWidget:UxProgressBar, "
     "15 stringSelectionWidget:UxStringList, 16 multiStringSelectWidget:UxMultiStringList"},
    {"UxWidgetGroup",
     "1 widgets:list<UxWidget>!, 2 groupUid:string!, 3 groupIndex:i16, 4 groupLabel:UxString, "
     "5 groupVisible:UxBool, 6 groupEnabled:UxBool, 7 col:widgetGroupUseCol"},
    {"UxDataTreeTab",
     "1 groups:list<UxWidgetGroup>!, 2 tabUid:string!, 3 tabIndex:i16, 4 tabLabel:UxString, "
     "5 tabVisible:UxBool, 6 tabEnabled:UxBool"},
    {"UxDataTreeListItem",
     "1 tabs:list<UxDataTreeTab>!, 2 selectedTabUid:UxString, 3 itemUid:string!, 4 itemIndex:i16, "
     "5 itemLabel:UxString, 6 itemVisible:UxBool, 7 itemEnabled:UxBool"},
    {"UxPageDataTree", "1 listItems:list<UxDataTreeListItem>!, 2 selectedItemUid:UxString"},
    // Page envelope and standard bodies
    {"UxPage",
     "1 id:string!, 2 pageHome:UxPageHome, 3 pageMenu:UxPageMenu, 4 pageSimpleCycle:UxPageSimpleCycle, "
     "5 pageDataTree:UxPageDataTree, 6 pageMessage:UxPageMessage, 7 pageCustom:UxCustomPage, "
     "8 header:UxString, 9 disableBackBtn:UxBool, 10 pageBirdView:UxPageBirdView"},
    {"UxPageHome",
     "1 version:UxString!, 2 buttonPower:UxCommand!, 3 buttonA:UxCommand!, 4 buttonB:UxCommand!, "
     "5 buttonC:UxCommand!, 6 button1:UxCommand!, 7 button2:UxCommand!, 8 button3:UxCommand=, "
     "9 button4:UxCommand=, 10 button5:UxCommand, 11 button6:UxCommand, 12 button7:UxCommand, "
     "13 button8:UxCommand, 14 button9:UxCommand, 15 languageList:UxDataSelection, 16 hideHeaderBar:UxBool, "
     "17 headerAlarm:UxHeaderAlarm, 18 inactivityTimeout:UxInteger, 19 inactivityStatus:UxBool, "
     "20 userMgmt:UxUserManagement, 21 birdviewTimeout:UxInteger"},
    {"UxPageMenu", Buttons(1, 2, "!") + ", " + Buttons(3, 9, "")},
    {"UxPageSimpleCycle",
     "1 cycleControl:UxCycleControl!, 2 cycleInfo:list<UxWidgetGroup>!, 3 label:UxString"},
    {"UxPageMessage",
     "1 image:UxImage, 2 text:UxString, 3 intergerInput:UxDataInt, 4 doubleInput:UxDataDouble, "
     "5 stringInput:UxDataString, 6 selectionInput:UxDataSelection, 7 buttonYes:UxCommand, "
     "8 buttonNo:UxCommand, 9 buttonOk:UxCommand, 10 buttonCancel:UxCommand, 11 cycleControl:UxCycleControl"},
    {"UxPageBirdView", "1 appName:UxString!, 2 appStatus:UxString!, 3 appImage:UxImage!"},
    {"UxUserManagement",
     "1 header:UxString, 2 userSelection:UxDataSelection!, 3 input:UxDataString!, 4 buttonOk:UxCommand!, "
     "5 buttonCancel:UxCommand, 6 checkResult:UxBool, 7 errorMessage:UxString, 8 showErrorMessage:UxBool, "
     "9 currentUserLevel:UxInteger"},
    // Cycle display and header
    {"UxCycleAlarm", "1 type:ALARM_TYPE!, 2 message:UxString!, 3 acknowledged:UxBool!"},
    {"UxCycleControl",
     "1 processName:UxString, 2 processStatus:UxString, 3 commands:list<UxCommand>, "
     "4 estimatedTotalTimeSec:UxInteger, 5 elapsedTimeSec:UxInteger, 6 progressPercent:UxDouble, "
     "7 warningAlarm:UxCycleAlarm, 8 errorAlarm:UxCycleAlarm"},
    {"UxShowStatus", "1 currentValue:UxBool!, 2 label:UxString, 3 defaultValue:UxBool, 4 visible:UxBool"},
    {"UxHeaderAlarm", "1 buttonAlarm:UxCommand!, 2 status:UxInteger, 3 isBlinking:UxBool"},
    // Custom-page holder and this product's production page
    {"UxCustomPage",
     "1 quorvelCyclePage:UxQuorvelWoxCyclePage, 2 ostridProductionPage:UxOstridProductionPage, "
     "3 ostridInspectionOverviewPage:UxOstridInspectionOverviewPage, "
     "4 ostridProductionStationPage:UxOstridProductionStationPage, 5 alarmPage:UxAlarmPage, "
     "6 alarmChartConfigPage:UxAlarmChartConfigPage, 7 alarmListReportPage:UxAlarmListReportPage, "
     "8 _BrenvikProductionPage:UxBrenvikProductionPage, 9 _TorselProductionPage:UxTorselProductionPage, "
     "10 _ZandorProductionPage:UxZandorProductionPage"},
    {"UxZandorEye", "1 eyeSizes:UxWidgetGroup!, 2 liveFeed:UxImage!"},
    {"UxZandorProductionPage",
     "1 stringJobEntry:UxDataString!, 2 intJobEntry:UxDataInt!, 3 frameDBL:UxDataDouble!, "
     "4 showEyeEnum:UxInteger!, 5 rightEye:UxZandorEye!, 6 leftEye:UxZandorEye!, 7 liveFeed:UxImage!, "
     "8 rightButtons:UxWidgetGroup!, 9 selectedTab:UxString!, 10 rightSize:UxDataString!, "
     "11 leftSize:UxDataString!"},
    // Alarm pages
    {"UxAlarmType",
     "1 criticalType:UxBool, 2 fatalType:UxBool, 3 errorType:UxBool, 4 warningType:UxBool, "
     "5 messageType:UxBool, 6 infoType:UxBool, 7 debugType:UxBool, 8 traceType:UxBool"},
    {"UxStatusType", "1 isSolved:UxBool!, 2 unsolvedName:UxString, 3 solvedName:UxString"},
    {"UxBarChart",
     "1 label:UxString!, 2 statusType:UxStatusType!, 3 alarmType:UxAlarmType!, 4 msgID:UxInteger!, "
     "5 number:UxInteger"},
    {"UxAlarmChartConfigSelection",
     "1 msgID:UxInteger!, 2 visible:UxBool!, 3 itemIsSelected:UxBool, 4 information:UxString"},
    {"UxAlarmChartConfigPage",
     "1 items:list<UxAlarmChartConfigSelection>, 2 btnSelectAll:UxCommand, 3 btnDeselectAll:UxCommand, "
     "4 btnOkay:UxCommand, 5 btnCancel:UxCommand, 6 filter:list<UxWidgetGroup>, 7 header:UxString, "
     "8 selectedItemStateJson:UxString"},
    {"UxAlarmListReportPage",
     "1 alarmType:UxAlarmType!, 2 type:UxDataString!, 3 number:UxDataString, 4 date:UxDataString, "
     "5 batch:UxDataString, 6 time:UxDataString, 7 caption:UxString, 8 message:UxString, 9 details:UxString"},
    {"UxAlarmListRow",
     "1 statusType:UxStatusType!, 2 alarmType:UxAlarmType!, 3 msgID:UxInteger!, 4 isDismissed:UxBool!, "
     "5 rowID:i16!, 6 date:UxString, 7 time:UxString, 8 number:UxLong, 9 info:UxString, 10 batch:UxInteger"},
    {"UxAlarmListHeader",
     "1 alarmType:UxString, 2 date:UxString, 3 time:UxString, 4 statusType:UxString, 5 number:UxString, "
     "6 information:UxString, 7 batch:UxString"},
    {"UxInfiniteScroll", "1 lastItemId:UxLong, 2 isLoading:UxBool"},
    {"UxAlarmListTab", kTabHeader +
                           ", 6 btnDismiss:UxCommand, 7 btnDismissAll:UxCommand, 8 btnReport:UxCommand, "
                           "9 header:UxAlarmListHeader, 11 infiniteScroll:UxInfiniteScroll, "
                           "12 btnNewAlarmAvailable:UxCommand, 13 updateAlarmListJson:UxString, "
                           "14 initialAlarmListJson:UxString"},
    {"UxAlarmChartTab", kTabHeader +
                            ", 6 btnConfig:UxCommand, 7 header:UxString, 9 minFreq:UxInteger, "
                            "10 maxFreq:UxInteger, 11 initialAlarmChartJson:UxString"},
    {"UxAlarmPageTab", "1 alarmListTab:UxAlarmListTab, 2 alarmChartTab:UxAlarmChartTab"},
    {"UxAlarmPage",
     "1 tabs:list<UxAlarmPageTab>, 2 selectedTab:UxString=, 3 filter:list<UxWidgetGroup>, "
     "4 btnApply:UxCommand, 5 btnRevert:UxCommand"},
    // Ostrid pages
    {"UxOstridProductionPage",
     "1 cycleControl:UxCycleControl, 2 jobTrays:list<UxJobtray>, 3 lensTrays:list<UxLenstray>, "
     "4 handlingLoadingUnloading:UxHandlingLoadingUnloading, 5 roundtable:UxRoundtable"},
    {"UxOstridInspectionOverviewPage",
     "1 imageCI:UxImage, 2 imageAR:UxImage, 3 resultInfo:UxWidgetGroup, 4 captionCI:UxString, "
     "5 captionAR:UxString, 6 result:UxDataBool, 7 cycleControl:UxCycleControl, 8 poweredBy:UxString, "
     "9 imageTolvex:UxImage"},
    {"UxOstridProductionLastJobsListHeader",
     "1 jobId:UxString, 2 val1:UxString, 3 val2:UxString, 4 val3:UxString, 5 status:UxString"},
    {"UxOstridProductionTableLastJobs",
     "1 header:UxOstridProductionLastJobsListHeader, 2 initialCiLastJobsRows:UxString, "
     "3 initialArLastJobsRows:UxString, 4 newCiLastJobsRow:UxString, 5 newArLastJobsRow:UxString, "
     "6 prevLens:UxCommand, 7 nextLens:UxCommand, 8 txtSortingRatio:UxString, "
     "9 showImagesSortingRatio:UxBool, 10 resultSortingRatio:UxDataDouble, 11 selectLens:UxCommand"},
    {"UxOstridProductionStationCIARGeneral",
     "1 tableLastJobs:UxOstridProductionTableLastJobs, 2 connectionStatuses:list<UxDataBool>, "
     "3 imageCIAR:UxImage, 4 subTabs:UxDataTreeListItem, 5 poweredBy:UxString, 6 imageTolvex:UxImage, "
     "7 cycleControl:UxCycleControl"},
    {"UxOstridProductionStationCITab",
     "1 tabUid:string!, 2 tabIndex:i16, 3 ciArGeneral:UxOstridProductionStationCIARGeneral, 4 tabLabel:UxString"},
    {"UxOstridProductionStationARTab",
     "1 tabUid:string!, 2 tabIndex:i16, 3 ciArGeneral:UxOstridProductionStationCIARGeneral, 4 tabLabel:UxString"},
    {"UxOstridProductionStationPage",
     "1 selectedTab:UxString=, 2 ciTab:UxOstridProductionStationCITab!, 3 arTab:UxOstridProductionStationARTab!"},
    // Roundtable, trays and handling
    {"UxLens",
     "1 jobtrayID:UxInteger!, 2 isLeftSide:UxBool!, 3 side:UxString, 4 visible:UxBool, "
     "5 showIDNext2Lens:UxBool, 6 lensID:UxString, 7 position:UxInteger"},
    {"UxJobtray",
     "1 id:UxInteger!, 2 btnJobtray:UxCommand!, 3 lenses:list<UxLens>, 4 jobInfo:UxWidgetGroup, "
     "5 material:UxWidgetGroup, 6 visible:UxBool"},
    {"UxLenstray", "1 id:UxInteger!, 2 lenses:list<UxLens>, 3 visible:UxBool"},
    {"UxHandlingLoadingUnloading", "1 lensMachine2Tray:UxLens, 2 lensTray2Machine:UxLens, 3 posHandling:UxDataInt"},
    {"UxRoundtableGripper", "1 gripperUid:string!, 2 gripperIndex:i16, 3 lens:UxLens, 4 btnGripper:UxCommand"},
    {"UxRoundtableStation",
     "1 stationUid:string!, 2 stationIndex:i16, 3 btnStation:UxCommand, 4 stationStatus:machineStationStatus, "
     "5 warningExists:UxBool, 6 errorExists:UxBool, 7 iconNormal:UxString, 8 iconSelected:UxString"},
    {"UxRoundtable",
     "1 station5:UxRoundtableStation!, 2 station6:UxRoundtableStation!, 3 gripper1:UxRoundtableGripper!, "
     "4 gripper2:UxRoundtableGripper!, 5 gripper3:UxRoundtableGripper!, 6 gripper4:UxRoundtableGripper!, "
     "7 gripper5:UxRoundtableGripper!, 8 gripper6:UxRoundtableGripper!, 9 rotationGripper1ToStation:UxInteger"},
    // Brenvik, Torsel and Quorvel pages
    {"UxBrenvikEyeTab", kTabHeader +
                            ", 6 jobNumberEntry:UxDataString, 7 jobNumberIntEntry:UxDataInt, "
                            "8 jobSourceList:UxDataSelection, 9 downloadBtn:UxCommand, 10 clampBtn:UxCommand, "
                            "11 linkEyes:UxDataBool, 12 abcSizes:UxDataString, 13 image:UxImage, "
                            "14 dataEntryTabs:list<UxDataTreeTab>, 15 selectedTab:UxString"},
    {"UxBrenvikPauseTab", kTabHeader + ", 6 image:UxImage, 7 positionModifierGroup:UxWidgetGroup"},
    {"UxBrenvikCombinedViewTab", kTabHeader + ", 6 combinedImage:UxImage"},
    {"UxBrenvikProductionPage",
     "1 rightEye:UxBrenvikEyeTab, 2 leftEye:UxBrenvikEyeTab, 3 pause:UxBrenvikPauseTab, "
     "4 combined:UxBrenvikCombinedViewTab, 5 selectedTab:UxString, 6 cycleControl:UxCycleControl"},
    {"UxTorselProductionPage",
     "1 liveFeed:UxImage!, 2 rightButtons:UxWidgetGroup!, 3 bottomBarVisible:UxBool!, "
     "4 bottomDataEntry:list<UxWidgetGroup>!, 5 chuckBtn:UxCommand!, 6 saveBtn:UxCommand!, 7 clearBtn:UxCommand!"},
    {"UxQuorvelWoxCycleTab",
     "1 image:UxImage, 2 jobInfo:UxWidgetGroup, 3 resultInfo:UxWidgetGroup, 4 tabUid:string!, 5 tabIndex:i16, "
     "6 tabLabel:UxString, 7 tabVisible:UxBool, 8 tabEnabled:UxBool"},
    {"UxQuorvelWoxCyclePage",
     "1 cycleControl:UxCycleControl, 2 tabs:list<UxQuorvelWoxCycleTab>, 3 selectedTab:UxString="},
};

// Parse replaces a type found here with "i32". The whole type text has to match, so an enumeration
// inside list<...> would not be replaced. When a row uses a new enumeration, add its name here, or
// the expected text keeps the enumeration's name where the tests expect a wire type.
const std::set<std::string> kEnumerations = {"UxCommandType",     "UxCommandAlignment", "RENDER_TYPE_BOOL",
                                             "RENDER_TYPE_TABLE", "widgetGroupUseCol",  "ALARM_TYPE",
                                             "machineStationStatus"};

// A table field after parsing, with the markers turned into flags. The tests take from it what
// they compare: the text, the id, or whether reading may do without the field.
struct ExpectedField {
    int16_t mId;
    std::string mText;  // "id name:wiretype"
    // Set by "!" alone. Decides whether a body without this field must be refused.
    bool mRequired;
    // Set by "!" and by "=". A required field is written even when nobody assigned it, and a
    // defaulted one because its flag is set from construction.
    bool mWrittenByDefault;
};

// Turns a row's text into fields, keeping their order. "1 commandType:UxCommandType!" becomes id
// 1, text "1 commandType:i32", required and written by default. "2 running:UxBool=" becomes id 2,
// text "2 running:UxBool", written by default but not required. "5 newPageId:string" keeps its
// text and gets neither flag. An empty row would give an empty list.
std::vector<ExpectedField> Parse(const std::string& fields)
{
    std::vector<ExpectedField> parsed;
    std::istringstream in(fields);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Items after the first begin with the space that followed the comma. It has to go,
        // because Join puts its own separator between the texts. Each item needs at least one
        // other character, since back() is called on it next.
        item.erase(0, item.find_first_not_of(' '));
        ExpectedField field{};
        field.mRequired = item.back() == '!';
        // Both markers are read before pop_back; afterwards the last character would belong to the
        // type name.
        const bool defaulted = item.back() == '=';
        if (field.mRequired || defaulted) {
            // The marker must be off before the type is looked up, as "UxCommandType!" is not in
            // kEnumerations, and it must not end up in the compared text.
            item.pop_back();
        }
        field.mWrittenByDefault = field.mRequired || defaulted;
        // std::stoi stops at the space after the digits, so "15 statusLightValue:UxBool" gives 15.
        // An item that does not start with a number throws and fails the test that parses the row.
        field.mId = static_cast<int16_t>(std::stoi(item));
        const size_t colon = item.find(':');
        const std::string type = item.substr(colon + 1);
        // Keeps "id name:" with its colon and changes only what follows. Record and list types
        // stay as written, so nested record types are compared by name.
        field.mText = item.substr(0, colon + 1) + (kEnumerations.count(type) ? "i32" : type);
        parsed.push_back(field);
    }
    return parsed;
}

// Builds the two forms that the outlines are compared with. With false it gives every field in
// full, as in "1 value:bool, 2 value_URI:string" for UxBool. With true it gives only the ids a
// fresh record writes, separated by spaces: "1 2 3 4 16" for UxCommand. A record with only plain
// optional fields, such as UxAlarmType, gives an empty string in the second form.
std::string Join(const std::vector<ExpectedField>& fields, bool onlyWrittenByDefault)
{
    std::string text;
    for (const ExpectedField& field : fields) {
        if (onlyWrittenByDefault && !field.mWrittenByDefault) {
            continue;
        }
        // Looks at the text and not at the position, because leading fields may have been skipped:
        // for UxAlarmPage field 1 is left out and the result must be "2", without a space in
        // front.
        if (!text.empty()) {
            // The separators have to match those of WireOutline's Text() and Ids(), since the
            // strings are compared whole.
            text += onlyWrittenByDefault ? " " : ", ";
        }
        text += onlyWrittenByDefault ? std::to_string(field.mId) : field.mText;
    }
    return text;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SchemaRow. Without it, a failing case would print the row as raw bytes instead of the record's
// name.
void PrintTo(const SchemaRow& row, std::ostream* out)
{
    *out << row.mRecord;
}

// Needs no members: each test takes its row from GetParam(), parses it anew and makes its own
// records, so the cases can run alone or in any order.
class WireSchema : public testing::TestWithParam<SchemaRow> {};

// Compares the whole outline in one string, so a changed id, name, type or order fails, and so
// does a field that only one side has. The markers play no part here: required, defaulted and
// plain optional fields are all expected.
TEST_P(WireSchema, FilledRecordWritesEveryFieldOfItsTable)
{
    const RecordCatalog::Kind& kind = RecordCatalog::Find(GetParam().mRecord);
    const WireOutline outline = WireOutline::Of(*RecordCatalog::Filled(kind));
    // Not covered by the text below: UxOstridProductionStationCITab and
    // UxOstridProductionStationARTab have the same fields and differ only in the record name.
    EXPECT_EQ(outline.RecordName(), kind.mName);
    EXPECT_EQ(outline.Text(), Join(Parse(GetParam().mFields), false));
}

// Leaves out one field per pass while the others are supplied, so a refusal can be traced to that
// field. For UxBool, a body without field 1 must be refused and one without field 2 must be read.
// This pins "!" from both sides: a missing marker fails as well as one too many.
TEST_P(WireSchema, ReadRefusesABodyWithoutARequiredFieldAndOnlyThen)
{
    const RecordCatalog::Kind& kind = RecordCatalog::Find(GetParam().mRecord);
    for (const ExpectedField& field : Parse(GetParam().mFields)) {
        // Adds the field to any failure message of this pass; otherwise the message would name
        // only the record.
        SCOPED_TRACE(field.mText);
        // A fresh record for each pass, so that values or set flags from the previous read cannot
        // hide the missing field.
        auto record = kind.mMake();
        if (!field.mRequired) {
            // Fields marked "=" come here too: their default stands in when the body lacks them.
            EXPECT_NO_THROW(FillingProtocol::Fill(*record, field.mId));
            continue;
        }
        // Written as try and catch because the kind of error is checked as well as the exception
        // class. Any other exception leaves the test body and is reported by GoogleTest as a
        // failure.
        try {
            FillingProtocol::Fill(*record, field.mId);
            // Reached only when the read returned normally. The failure is not fatal, so the
            // remaining fields of the record are still tried.
            ADD_FAILURE() << "read accepted a body without a required field";
        } catch (const apache::thrift::protocol::TProtocolException& error) {
            // TProtocolException also covers errors such as a bad version or a negative size.
            // INVALID_DATA is the type Thrift uses for a required field that did not arrive, so
            // another type means the read failed for a different reason.
            EXPECT_EQ(error.getType(), apache::thrift::protocol::TProtocolException::INVALID_DATA);
        }
    }
}

// The only test that checks the "=" markers, as the two above treat such a field like any optional
// one. The record is written just as it was constructed. UxDataDouble must give "1 2 3 4 5 12":
// five required fields and the defaulted bankerInput. A default lost or gained in the record
// changes the list of ids.
TEST_P(WireSchema, DefaultRecordWritesItsRequiredAndDefaultedFields)
{
    const RecordCatalog::Kind& kind = RecordCatalog::Find(GetParam().mRecord);
    EXPECT_EQ(WireOutline::Of(*kind.mMake()).Ids(), Join(Parse(GetParam().mFields), true));
}

// Runs each of the three tests once per row. The lambda puts the record's name at the end of the
// test name, as in UxRecords/WireSchema.DefaultRecordWritesItsRequiredAndDefaultedFields/UxBool,
// where GoogleTest would otherwise use the row's index. That way a filter can pick one record, and
// the name stays the same when rows are moved. GoogleTest requires these names to be unique, so a
// record may have only one row.
INSTANTIATE_TEST_SUITE_P(UxRecords, WireSchema, testing::ValuesIn(kSchemas),
                         [](const testing::TestParamInfo<SchemaRow>& info) { return std::string(info.param.mRecord); });

// The tests above see only records that have a row, so a record without one would go unchecked and
// nothing would fail. This compares the names in the table with those in the catalog, in both
// directions.
TEST(UxWireSchemaTable, CoversEveryRecordOfTheLibraryOnce)
{
    // A multiset keeps repeated names, so a record listed twice on one side shows up as a
    // difference; a plain set would merge the two. Sorting also makes the order of the rows
    // irrelevant.
    std::multiset<std::string> tabled;
    for (const SchemaRow& row : kSchemas) {
        tabled.insert(row.mRecord);
    }
    std::multiset<std::string> library;
    for (const RecordCatalog::Kind& kind : RecordCatalog::All()) {
        library.insert(kind.mName);
    }
    EXPECT_EQ(tabled, library);
    // The comparison above still holds when a record is dropped from the table and the catalog
    // together; the fixed count does not. Adding a record therefore takes a catalog entry, a row
    // in kSchemas and a new number here.
    EXPECT_EQ(library.size(), 82u);
}

} // namespace
