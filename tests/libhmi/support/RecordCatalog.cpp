/*
 * Holds a table that lets tests handle the Thrift record types through TBase alone. Small function
 * templates are instantiated for each listed type and their addresses stored beside its name, so a
 * caller can make, copy, compare or print a record without naming its type. Lookup by name walks
 * the same table, and a filled record is a default one that has been run through the filling
 * protocol. The functions of one entry accept only records of that entry's type.
 */
#include "tests/libhmi/support/RecordCatalog.h"

#include <sstream>
#include <stdexcept>

#include "BaseTypes_types.h"
#include "Actions_types.h"
#include "UxServerCommand_types.h"
#include "Ux_types.h"
#include "DataWidget_types.h"
#include "DataEntry_types.h"
#include "Cycle_types.h"
#include "GeneralHMIParts_types.h"
#include "ProjectZandor_types.h"
#include "CustomPages_types.h"
#include "Pages_types.h"
#include "CustomPageAlarm_types.h"
#include "CustomPagesOstrid_types.h"
#include "Trays_types.h"
#include "Handling_types.h"
#include "ProductionPage_types.h"
#include "ProjectBrenvik_types.h"
#include "ProjectTorsel_types.h"
#include "ProjectQuorvel_types.h"

#include "tests/libhmi/support/FillingProtocol.h"

namespace LibhmiTest {

namespace {

using apache::thrift::TBase;

// The records derive virtually from TBase, so only dynamic_cast gets back to them.
template <class Record>
std::unique_ptr<TBase> Make()
{
    return std::make_unique<Record>();
}

template <class Record>
std::unique_ptr<TBase> Copy(const TBase& record)
{
    // The reference cast throws std::bad_cast for a record of another type. Copying through the
    // concrete type keeps the record's fields, which a copy made as TBase would lose.
    return std::make_unique<Record>(dynamic_cast<const Record&>(record));
}

template <class Record>
bool Equal(const TBase& left, const TBase& right)
{
    // Both sides must be of this entry's type: a mismatch throws std::bad_cast instead of
    // returning false.
    return dynamic_cast<const Record&>(left) == dynamic_cast<const Record&>(right);
}

template <class Record>
std::string Print(const TBase& record)
{
    std::ostringstream text;
    text << dynamic_cast<const Record&>(record);
    return text.str();
}

template <class Record>
RecordCatalog::Kind Entry(const char* name)
{
    // The order must match the members of Kind: name, make, copy, equal, print. The name is not
    // derived from Record, so a mistyped one still compiles and shows only in lookups and in the
    // corpus file names.
    return RecordCatalog::Kind{name, &Make<Record>, &Copy<Record>, &Equal<Record>, &Print<Record>};
}

} // namespace

const std::vector<RecordCatalog::Kind>& RecordCatalog::All()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // Nothing registers itself: a new record type needs its header above and an entry here, or
    // code looping over the table passes it by. Names must be unique, since Find returns the first
    // match and the corpus writer would overwrite the earlier record's two files.
    static const std::vector<Kind> kinds = {
        Entry<UxBool>("UxBool"),
        Entry<UxInteger>("UxInteger"),
        Entry<UxLong>("UxLong"),
        Entry<UxDouble>("UxDouble"),
        Entry<UxString>("UxString"),
        Entry<UxCommand>("UxCommand"),
        Entry<UxMultipleCommands>("UxMultipleCommands"),
        Entry<UxCommandList>("UxCommandList"),
        Entry<UxGetSetValue>("UxGetSetValue"),
        Entry<UxHeartbeat>("UxHeartbeat"),
        Entry<UxUserSession>("UxUserSession"),
        Entry<UxDataBool>("UxDataBool"),
        Entry<UxDataBoolControl>("UxDataBoolControl"),
        Entry<UxDataString>("UxDataString"),
        Entry<UxDataInt>("UxDataInt"),
        Entry<UxDataDouble>("UxDataDouble"),
        Entry<UxImage>("UxImage"),
        Entry<UxDataSelection>("UxDataSelection"),
        Entry<UxDataSelectionItem>("UxDataSelectionItem"),
        Entry<UxComboEntryList>("UxComboEntryList"),
        Entry<tableCell>("tableCell"),
        Entry<tableRow>("tableRow"),
        Entry<UxDataTable>("UxDataTable"),
        Entry<UxDataText>("UxDataText"),
        Entry<UxAddRemoveListItem>("UxAddRemoveListItem"),
        Entry<UxProgressBar>("UxProgressBar"),
        Entry<UxMultiStringList>("UxMultiStringList"),
        Entry<UxStringList>("UxStringList"),
        Entry<UxWidget>("UxWidget"),
        Entry<UxWidgetGroup>("UxWidgetGroup"),
        Entry<UxDataTreeTab>("UxDataTreeTab"),
        Entry<UxDataTreeListItem>("UxDataTreeListItem"),
        Entry<UxPageDataTree>("UxPageDataTree"),
        Entry<UxCycleAlarm>("UxCycleAlarm"),
        Entry<UxCycleControl>("UxCycleControl"),
        Entry<UxShowStatus>("UxShowStatus"),
        Entry<UxHeaderAlarm>("UxHeaderAlarm"),
        Entry<UxZandorEye>("UxZandorEye"),
        Entry<UxZandorProductionPage>("UxZandorProductionPage"),
        Entry<UxCustomPage>("UxCustomPage"),
        Entry<UxUserManagement>("UxUserManagement"),
        Entry<UxPageHome>("UxPageHome"),
        Entry<UxPageMenu>("UxPageMenu"),
        Entry<UxPageSimpleCycle>("UxPageSimpleCycle"),
        Entry<UxPageMessage>("UxPageMessage"),
        Entry<UxPageBirdView>("UxPageBirdView"),
        Entry<UxPage>("UxPage"),
        Entry<UxAlarmType>("UxAlarmType"),
        Entry<UxStatusType>("UxStatusType"),
        Entry<UxBarChart>("UxBarChart"),
        Entry<UxAlarmChartConfigSelection>("UxAlarmChartConfigSelection"),
        Entry<UxAlarmChartConfigPage>("UxAlarmChartConfigPage"),
        Entry<UxAlarmListReportPage>("UxAlarmListReportPage"),
        Entry<UxAlarmListRow>("UxAlarmListRow"),
        Entry<UxAlarmListHeader>("UxAlarmListHeader"),
        Entry<UxInfiniteScroll>("UxInfiniteScroll"),
        Entry<UxAlarmListTab>("UxAlarmListTab"),
        Entry<UxAlarmChartTab>("UxAlarmChartTab"),
        Entry<UxAlarmPageTab>("UxAlarmPageTab"),
        Entry<UxAlarmPage>("UxAlarmPage"),
        Entry<UxOstridProductionPage>("UxOstridProductionPage"),
        Entry<UxOstridInspectionOverviewPage>("UxOstridInspectionOverviewPage"),
        Entry<UxOstridProductionLastJobsListHeader>("UxOstridProductionLastJobsListHeader"),
        Entry<UxOstridProductionTableLastJobs>("UxOstridProductionTableLastJobs"),
        Entry<UxOstridProductionStationCIARGeneral>("UxOstridProductionStationCIARGeneral"),
        Entry<UxOstridProductionStationCITab>("UxOstridProductionStationCITab"),
        Entry<UxOstridProductionStationARTab>("UxOstridProductionStationARTab"),
        Entry<UxOstridProductionStationPage>("UxOstridProductionStationPage"),
        Entry<UxLens>("UxLens"),
        Entry<UxJobtray>("UxJobtray"),
        Entry<UxLenstray>("UxLenstray"),
        Entry<UxHandlingLoadingUnloading>("UxHandlingLoadingUnloading"),
        Entry<UxRoundtableGripper>("UxRoundtableGripper"),
        Entry<UxRoundtableStation>("UxRoundtableStation"),
        Entry<UxRoundtable>("UxRoundtable"),
        Entry<UxBrenvikEyeTab>("UxBrenvikEyeTab"),
        Entry<UxBrenvikPauseTab>("UxBrenvikPauseTab"),
        Entry<UxBrenvikCombinedViewTab>("UxBrenvikCombinedViewTab"),
        Entry<UxBrenvikProductionPage>("UxBrenvikProductionPage"),
        Entry<UxTorselProductionPage>("UxTorselProductionPage"),
        Entry<UxQuorvelWoxCycleTab>("UxQuorvelWoxCycleTab"),
        Entry<UxQuorvelWoxCyclePage>("UxQuorvelWoxCyclePage"),
    };
    return kinds;
}

const RecordCatalog::Kind& RecordCatalog::Find(const std::string& name)
{
    // The comparison is exact and case-sensitive: "UxPage" does not match "UxPageHome", and
    // "uxpage" ends in the throw below.
    for (const Kind& kind : All()) {
        if (kind.mName == name) {
            return kind;
        }
    }
    // A reference cannot stand for "not found", so an unknown or empty name throws, with the name
    // in the message.
    throw std::out_of_range("no UX record named " + name);
}

std::unique_ptr<TBase> RecordCatalog::Filled(const Kind& kind)
{
    std::unique_ptr<TBase> record = kind.mMake();
    // No id is withheld here. The counter starts afresh in each call, so two records of one kind
    // come out alike: if the first two values read are an i32 and a string, they are 1 and "s2é".
    // If the read throws, the half-filled record is freed on the way out.
    FillingProtocol::Fill(*record);
    return record;
}

} // namespace LibhmiTest
