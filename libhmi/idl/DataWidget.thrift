// Data widgets: value, selection, list, image, table and progress widgets.
// The records keep their established declaration order. A list may name a
// record declared further down, because the generated header completes it
// before anything uses the list; a member held by value may not.

include "BaseTypes.thrift"
include "Actions.thrift"

enum RENDER_TYPE_BOOL {
  DEFAULT = 0,
  STATUS = 1,
}

enum RENDER_TYPE_TABLE {
  DEFAULT = 0,
  OSTRID = 1,
}

struct UxDataBool {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxBool currentValue;
  3: required BaseTypes.UxBool readonly = {"value": false};
  4: required BaseTypes.UxBool disable = {"value": false};
  5: optional BaseTypes.UxBool defaultValue;
  6: optional BaseTypes.UxBool visible;
  7: optional RENDER_TYPE_BOOL renderType;
  8: optional list<BaseTypes.UxString> switchStateNames;
}

struct UxDataBoolControl {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxInteger currentSwitchState;
  3: required BaseTypes.UxBool readonly = {"value": false};
  4: required BaseTypes.UxBool disable = {"value": false};
  5: required bool hasLeftControlLight = false;
  6: required bool hasRightControlLight = false;
  7: optional BaseTypes.UxInteger defaultSwitchState;
  8: optional BaseTypes.UxBool visible;
  9: optional BaseTypes.UxBool leftControlLightStatus;
  10: optional BaseTypes.UxBool rightControlLightStatus;
  11: optional list<BaseTypes.UxString> switchStateNames;
}

struct UxDataString {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxString currentValue;
  3: required BaseTypes.UxBool readonly = {"value": false};
  4: required BaseTypes.UxBool disable = {"value": false};
  5: optional BaseTypes.UxString defaultValue;
  6: optional BaseTypes.UxBool visible;
  7: optional BaseTypes.UxBool keyPadEntry;
}

struct UxDataInt {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxInteger currentValue;
  3: required BaseTypes.UxBool readonly = {"value": false};
  4: required BaseTypes.UxBool disable = {"value": false};
  5: optional BaseTypes.UxInteger defaultValue;
  6: optional BaseTypes.UxInteger minValue;
  7: optional BaseTypes.UxInteger maxValue;
  8: optional BaseTypes.UxString unit;
  9: optional BaseTypes.UxBool visible;
  10: optional BaseTypes.UxBool defaultPosEntry;
}

// bankerInput is the one defaulted optional field of this file: its flag
// starts set, so every number widget sends it.
struct UxDataDouble {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxDouble currentValue;
  3: required BaseTypes.UxBool readonly = {"value": false};
  4: required BaseTypes.UxBool disable = {"value": false};
  5: required i8 numDigits = 3;
  6: optional BaseTypes.UxDouble defaultValue;
  7: optional BaseTypes.UxDouble minValue;
  8: optional BaseTypes.UxDouble maxValue;
  9: optional BaseTypes.UxString unit;
  10: optional BaseTypes.UxBool visible;
  11: optional BaseTypes.UxBool defaultPosEntry;
  12: optional BaseTypes.UxBool bankerInput = {"value": false};
}

struct UxImage {
  1: required BaseTypes.UxString image_data;
  2: optional string altText;
  3: optional BaseTypes.UxBool visible;
  4: optional BaseTypes.UxBool pointerEnable;
  5: optional BaseTypes.UxDouble lastClickedXPos;
  6: optional BaseTypes.UxDouble lastClickedYPos;
  7: optional BaseTypes.UxBool enableDoubleTap;
  8: optional BaseTypes.UxBool enableZoom;
}

// currentUID and defaultUID name an item's uID, not its position.
struct UxDataSelection {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxInteger currentUID;
  3: required BaseTypes.UxBool readonly = {"value": false};
  4: required BaseTypes.UxBool disable = {"value": false};
  5: required list<UxDataSelectionItem> items;
  6: optional BaseTypes.UxInteger defaultUID;
  7: optional BaseTypes.UxBool visible;
}

struct UxDataSelectionItem {
  1: required BaseTypes.UxInteger index;
  2: required BaseTypes.UxString label;
  3: required BaseTypes.UxInteger uID;
  4: optional BaseTypes.UxBool visible;
  5: optional BaseTypes.UxString image_data;
}

struct UxComboEntryList {
  1: required BaseTypes.UxString label;
  2: optional BaseTypes.UxBool visible;
  3: optional UxDataString stringValue;
  4: optional UxDataInt intValue;
  5: optional UxDataDouble doubleValue;
  6: optional UxDataBool boolValue;
  7: required UxDataSelection selection;
  8: required BaseTypes.UxBool listFirst = {"value": false};
}

struct tableCell {
  1: optional UxDataString stringValue;
  2: optional UxDataInt intValue;
  3: optional UxDataDouble doubleValue;
  4: optional Actions.UxCommand command;
}

struct tableRow {
  1: required list<tableCell> cells;
}

struct UxDataTable {
  1: required list<tableRow> rows;
  2: required BaseTypes.UxBool readonly = {"value": false};
  3: required BaseTypes.UxBool disable = {"value": false};
  4: required BaseTypes.UxBool visible = {"value": true};
  5: optional RENDER_TYPE_TABLE renderType;
  6: optional BaseTypes.UxBool hasHeaderRow;
  7: optional BaseTypes.UxBool formatFirstColumn;
  8: optional BaseTypes.UxBool formatLastColumn;
  9: optional BaseTypes.UxBool hasResultRow;
}

struct UxDataText {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxString currentValue;
  3: required BaseTypes.UxBool readonly = {"value": false};
  4: required BaseTypes.UxBool disable = {"value": false};
  5: optional BaseTypes.UxString defaultValue;
  6: optional BaseTypes.UxBool visible;
}

// Field 1 is named list in the record's field table, but "list" is a reserved
// word of the IDL, so the member gets a trailing underscore. Names never travel
// in the binary protocol: the UX server sees the same id and type.
struct UxAddRemoveListItem {
  1: required UxDataSelection list_;
  2: required UxDataSelectionItem itemToAddRemove;
}

struct UxProgressBar {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxBool visible;
  3: required BaseTypes.UxBool readonly = {"value": true};
  4: required BaseTypes.UxDouble currentValue;
}

struct UxMultiStringList {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxBool visible;
  3: required list<UxStringList> items;
  4: required BaseTypes.UxString selection;
  5: required BaseTypes.UxBool disable = {"value": false};
}

// items is one text that carries all entries, not a list.
struct UxStringList {
  1: required BaseTypes.UxString label;
  2: required BaseTypes.UxBool visible;
  3: required BaseTypes.UxString items;
  4: required BaseTypes.UxString selection;
  5: required BaseTypes.UxBool disable = {"value": false};
}
