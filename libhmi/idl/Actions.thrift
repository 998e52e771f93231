// Buttons and rows of buttons.

include "BaseTypes.thrift"

enum UxCommandType {
  CHANGE_PAGE = 0,
  SEND_EVENT = 1,
  SET_VALUE = 2,
  INC_VALUE = 3,
}

enum UxCommandAlignment {
  LEFT = 0,
  CENTER = 1,
  RIGHT = 2,
}

// The four defaulted fields start with their presence flags set, so every
// button carries them on the wire unless a caller clears the flags.
struct UxCommand {
  1: required UxCommandType commandType;
  2: optional BaseTypes.UxBool running = {"value": false};
  3: optional BaseTypes.UxBool disable = {"value": false};
  4: optional BaseTypes.UxString label = {"value": ""};
  5: optional string newPageId;
  6: optional string eventId;
  7: optional string value_URI;
  8: optional BaseTypes.UxString valueData;
  9: optional BaseTypes.UxString iconNormal;
  10: optional BaseTypes.UxString iconTouched;
  11: optional BaseTypes.UxString iconDisabled;
  12: optional BaseTypes.UxString iconRunning;
  13: optional BaseTypes.UxBool visible;
  14: optional bool hasStatusLight;
  15: optional BaseTypes.UxBool statusLightValue;
  16: optional BaseTypes.UxString bgColor = {"value": "bg-white"};
  17: optional BaseTypes.UxBool allowRepetition;
}

struct UxMultipleCommands {
  1: required list<UxCommand> commands;
  2: required i16 maxButtonsPerRow;
  3: optional UxCommandAlignment aligned;
}

struct UxCommandList {
  1: required list<UxCommand> commands;
}
