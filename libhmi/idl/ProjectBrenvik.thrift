// The production page of the Brenvik machine: a tab per eye, a pause tab and
// a combined-view tab.

include "BaseTypes.thrift"
include "Actions.thrift"
include "DataWidget.thrift"
include "DataEntry.thrift"
include "Cycle.thrift"

struct UxBrenvikEyeTab {
  1: required string tabUid;
  2: optional i16 tabIndex;
  3: optional BaseTypes.UxString tabLabel;
  4: optional BaseTypes.UxBool tabVisible;
  5: optional BaseTypes.UxBool tabEnabled;
  6: optional DataWidget.UxDataString jobNumberEntry;
  7: optional DataWidget.UxDataInt jobNumberIntEntry;
  8: optional DataWidget.UxDataSelection jobSourceList;
  9: optional Actions.UxCommand downloadBtn;
  10: optional Actions.UxCommand clampBtn;
  11: optional DataWidget.UxDataBool linkEyes;
  12: optional DataWidget.UxDataString abcSizes;
  13: optional DataWidget.UxImage image;
  14: optional list<DataEntry.UxDataTreeTab> dataEntryTabs;
  15: optional BaseTypes.UxString selectedTab;
}

struct UxBrenvikPauseTab {
  1: required string tabUid;
  2: optional i16 tabIndex;
  3: optional BaseTypes.UxString tabLabel;
  4: optional BaseTypes.UxBool tabVisible;
  5: optional BaseTypes.UxBool tabEnabled;
  6: optional DataWidget.UxImage image;
  7: optional DataEntry.UxWidgetGroup positionModifierGroup;
}

struct UxBrenvikCombinedViewTab {
  1: required string tabUid;
  2: optional i16 tabIndex;
  3: optional BaseTypes.UxString tabLabel;
  4: optional BaseTypes.UxBool tabVisible;
  5: optional BaseTypes.UxBool tabEnabled;
  6: optional DataWidget.UxImage combinedImage;
}

struct UxBrenvikProductionPage {
  1: optional UxBrenvikEyeTab rightEye;
  2: optional UxBrenvikEyeTab leftEye;
  3: optional UxBrenvikPauseTab pause;
  4: optional UxBrenvikCombinedViewTab combined;
  5: optional BaseTypes.UxString selectedTab;
  6: optional Cycle.UxCycleControl cycleControl;
}
