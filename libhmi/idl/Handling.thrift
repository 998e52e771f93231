// Loading and unloading between a sibling machine and its trays.

include "Trays.thrift"
include "DataWidget.thrift"

struct UxHandlingLoadingUnloading {
  1: optional Trays.UxLens lensMachine2Tray;
  2: optional Trays.UxLens lensTray2Machine;
  3: optional DataWidget.UxDataInt posHandling;
}
