// The roundtable of a sibling machine: two stations and six grippers.

include "BaseTypes.thrift"
include "Actions.thrift"
include "GeneralHMIParts.thrift"
include "Trays.thrift"

struct UxRoundtableGripper {
  1: required string gripperUid;
  2: optional i16 gripperIndex;
  3: optional Trays.UxLens lens;
  4: optional Actions.UxCommand btnGripper;
}

struct UxRoundtableStation {
  1: required string stationUid;
  2: optional i16 stationIndex;
  3: optional Actions.UxCommand btnStation;
  4: optional GeneralHMIParts.machineStationStatus stationStatus;
  5: optional BaseTypes.UxBool warningExists;
  6: optional BaseTypes.UxBool errorExists;
  7: optional BaseTypes.UxString iconNormal;
  8: optional BaseTypes.UxString iconSelected;
}

// Exactly two stations, named station5 and station6, and six grippers.
struct UxRoundtable {
  1: required UxRoundtableStation station5;
  2: required UxRoundtableStation station6;
  3: required UxRoundtableGripper gripper1;
  4: required UxRoundtableGripper gripper2;
  5: required UxRoundtableGripper gripper3;
  6: required UxRoundtableGripper gripper4;
  7: required UxRoundtableGripper gripper5;
  8: required UxRoundtableGripper gripper6;
  9: optional BaseTypes.UxInteger rotationGripper1ToStation;
}
