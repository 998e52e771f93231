// This product's production page. Every field is required, so a published
// production page always carries all of them, filled or not.

include "BaseTypes.thrift"
include "DataWidget.thrift"
include "DataEntry.thrift"

struct UxZandorEye {
  1: required DataEntry.UxWidgetGroup eyeSizes;
  2: required DataWidget.UxImage liveFeed;
}

struct UxZandorProductionPage {
  1: required DataWidget.UxDataString stringJobEntry;
  2: required DataWidget.UxDataInt intJobEntry;
  3: required DataWidget.UxDataDouble frameDBL;
  4: required BaseTypes.UxInteger showEyeEnum;
  5: required UxZandorEye rightEye;
  6: required UxZandorEye leftEye;
  7: required DataWidget.UxImage liveFeed;
  8: required DataEntry.UxWidgetGroup rightButtons;
  9: required BaseTypes.UxString selectedTab;
  10: required DataWidget.UxDataString rightSize;
  11: required DataWidget.UxDataString leftSize;
}
