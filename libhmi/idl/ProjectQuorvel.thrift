// The cycle page of the Quorvel machine and its tabs.

include "BaseTypes.thrift"
include "DataWidget.thrift"
include "DataEntry.thrift"
include "Cycle.thrift"

// The tab header lies in fields 4 to 8, after the content fields.
struct UxQuorvelWoxCycleTab {
  1: optional DataWidget.UxImage image;
  2: optional DataEntry.UxWidgetGroup jobInfo;
  3: optional DataEntry.UxWidgetGroup resultInfo;
  4: required string tabUid;
  5: optional i16 tabIndex;
  6: optional BaseTypes.UxString tabLabel;
  7: optional BaseTypes.UxBool tabVisible;
  8: optional BaseTypes.UxBool tabEnabled;
}

struct UxQuorvelWoxCyclePage {
  1: optional Cycle.UxCycleControl cycleControl;
  2: optional list<UxQuorvelWoxCycleTab> tabs;
  3: optional BaseTypes.UxString selectedTab = {"value": ""};
}
