// The cycle display that a page shows while a cycle runs.

include "BaseTypes.thrift"
include "Actions.thrift"

enum ALARM_TYPE {
  ALARM_WARNING = 1,
  ALARM_ERROR = 2,
}

// A default alarm has type 0, which names neither alarm type.
struct UxCycleAlarm {
  1: required ALARM_TYPE type;
  2: required BaseTypes.UxString message;
  3: required BaseTypes.UxBool acknowledged = {"value": true};
}

struct UxCycleControl {
  1: optional BaseTypes.UxString processName;
  2: optional BaseTypes.UxString processStatus;
  3: optional list<Actions.UxCommand> commands;
  4: optional BaseTypes.UxInteger estimatedTotalTimeSec;
  5: optional BaseTypes.UxInteger elapsedTimeSec;
  6: optional BaseTypes.UxDouble progressPercent;
  7: optional UxCycleAlarm warningAlarm;
  8: optional UxCycleAlarm errorAlarm;
}
