// The holder of the custom page kinds. Each page is held by value, so every
// page record carries storage for all of them; only the flagged one travels.

include "ProjectQuorvel.thrift"
include "CustomPagesOstrid.thrift"
include "CustomPageAlarm.thrift"
include "ProjectBrenvik.thrift"
include "ProjectTorsel.thrift"
include "ProjectZandor.thrift"

struct UxCustomPage {
  1: optional ProjectQuorvel.UxQuorvelWoxCyclePage quorvelCyclePage;
  2: optional CustomPagesOstrid.UxOstridProductionPage ostridProductionPage;
  3: optional CustomPagesOstrid.UxOstridInspectionOverviewPage ostridInspectionOverviewPage;
  4: optional CustomPagesOstrid.UxOstridProductionStationPage ostridProductionStationPage;
  5: optional CustomPageAlarm.UxAlarmPage alarmPage;
  6: optional CustomPageAlarm.UxAlarmChartConfigPage alarmChartConfigPage;
  7: optional CustomPageAlarm.UxAlarmListReportPage alarmListReportPage;
  8: optional ProjectBrenvik.UxBrenvikProductionPage _BrenvikProductionPage;
  9: optional ProjectTorsel.UxTorselProductionPage _TorselProductionPage;
  10: optional ProjectZandor.UxZandorProductionPage _ZandorProductionPage;
}
