/*
 * Runs each part's reset in a fixed sequence. The output stream goes back to stdout last, so lines
 * printed by earlier resets still reach the chosen stream.
 */
#include "tracer/TracerCore.h"

#include "tracer/CalibBevel.h"
#include "tracer/CalibrationTrace.h"
#include "tracer/CommonTrace.h"
#include "tracer/ConsoleMain.h"
#include "tracer/ConsoleTests.h"
#include "tracer/DataCorrections.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"

void TracerCore_Reset()
{
    ResetCommonTrace();
    ResetCalibrationTrace();
    ResetCalibBevel();
    ResetDataCorrections();
    ResetConsoleTests();
    ResetConsole();
    ResetTracerRecords();
    ResetSPILink();
    SetCoreOutput(nullptr);
}
