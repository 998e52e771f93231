// The pages of the Ostrid machine: production, inspection overview and station.

include "BaseTypes.thrift"
include "Actions.thrift"
include "DataWidget.thrift"
include "DataEntry.thrift"
include "Cycle.thrift"
include "Trays.thrift"
include "Handling.thrift"
include "ProductionPage.thrift"

struct UxOstridProductionPage {
  1: optional Cycle.UxCycleControl cycleControl;
  2: optional list<Trays.UxJobtray> jobTrays;
  3: optional list<Trays.UxLenstray> lensTrays;
  4: optional Handling.UxHandlingLoadingUnloading handlingLoadingUnloading;
  5: optional ProductionPage.UxRoundtable roundtable;
}

struct UxOstridInspectionOverviewPage {
  1: optional DataWidget.UxImage imageCI;
  2: optional DataWidget.UxImage imageAR;
  3: optional DataEntry.UxWidgetGroup resultInfo;
  4: optional BaseTypes.UxString captionCI;
  5: optional BaseTypes.UxString captionAR;
  6: optional DataWidget.UxDataBool result;
  7: optional Cycle.UxCycleControl cycleControl;
  8: optional BaseTypes.UxString poweredBy;
  9: optional DataWidget.UxImage imageTolvex;
}

struct UxOstridProductionLastJobsListHeader {
  1: optional BaseTypes.UxString jobId;
  2: optional BaseTypes.UxString val1;
  3: optional BaseTypes.UxString val2;
  4: optional BaseTypes.UxString val3;
  5: optional BaseTypes.UxString status;
}

struct UxOstridProductionTableLastJobs {
  1: optional UxOstridProductionLastJobsListHeader header;
  2: optional BaseTypes.UxString initialCiLastJobsRows;
  3: optional BaseTypes.UxString initialArLastJobsRows;
  4: optional BaseTypes.UxString newCiLastJobsRow;
  5: optional BaseTypes.UxString newArLastJobsRow;
  6: optional Actions.UxCommand prevLens;
  7: optional Actions.UxCommand nextLens;
  8: optional BaseTypes.UxString txtSortingRatio;
  9: optional BaseTypes.UxBool showImagesSortingRatio;
  10: optional DataWidget.UxDataDouble resultSortingRatio;
  11: optional Actions.UxCommand selectLens;
}

struct UxOstridProductionStationCIARGeneral {
  1: optional UxOstridProductionTableLastJobs tableLastJobs;
  2: optional list<DataWidget.UxDataBool> connectionStatuses;
  3: optional DataWidget.UxImage imageCIAR;
  4: optional DataEntry.UxDataTreeListItem subTabs;
  5: optional BaseTypes.UxString poweredBy;
  6: optional DataWidget.UxImage imageTolvex;
  7: optional Cycle.UxCycleControl cycleControl;
}

// The CI and AR tabs are alike on the wire but stay two records of their own.
struct UxOstridProductionStationCITab {
  1: required string tabUid;
  2: optional i16 tabIndex;
  3: optional UxOstridProductionStationCIARGeneral ciArGeneral;
  4: optional BaseTypes.UxString tabLabel;
}

struct UxOstridProductionStationARTab {
  1: required string tabUid;
  2: optional i16 tabIndex;
  3: optional UxOstridProductionStationCIARGeneral ciArGeneral;
  4: optional BaseTypes.UxString tabLabel;
}

struct UxOstridProductionStationPage {
  1: optional BaseTypes.UxString selectedTab = {"value": ""};
  2: required UxOstridProductionStationCITab ciTab;
  3: required UxOstridProductionStationARTab arTab;
}
