// The production page of the Torsel machine. Every field is required, so the
// record has no presence flags and always writes all seven fields.

include "BaseTypes.thrift"
include "Actions.thrift"
include "DataWidget.thrift"
include "DataEntry.thrift"

struct UxTorselProductionPage {
  1: required DataWidget.UxImage liveFeed;
  2: required DataEntry.UxWidgetGroup rightButtons;
  3: required BaseTypes.UxBool bottomBarVisible;
  4: required list<DataEntry.UxWidgetGroup> bottomDataEntry;
  5: required Actions.UxCommand chuckBtn;
  6: required Actions.UxCommand saveBtn;
  7: required Actions.UxCommand clearBtn;
}
