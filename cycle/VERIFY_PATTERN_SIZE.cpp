/*
 * Checks the circumference of a pattern traced from the calibration circle. ExecuteState sends one
 * fixed request to the inherited Verify and supplies PrintVerdict, which writes the raw verdict
 * byte to standard output.
 */
#include "cycle/VERIFY_PATTERN_SIZE.h"

#include "cycle/CycleText.h"
#include "cycle/VERIFY_PATTERN_SIZE_Language.h"
#include "tracer/TraceInterface.h"

#include <cstdio>

void VERIFY_PATTERN_SIZE_Language::DefineText()
{
    SetText("RUNNING", "Running Pattern Size Calibration");
    SetText("LOAD", "Install calibration circle.");
    SetText("DONE", "Verification Traced Circ:= %DBL_A% Calibrated Circ:= %DBL_B% Deviation:= %DBL_C% Allowed Deviation %DBL_D% Result:= %STRING_A%");
}

namespace NTracerCycleStates {

namespace {

// The verdict byte as it is, a control character for the core's codes.
void PrintVerdict(uint8_t verdict)
{
    // %c writes the byte itself and not its number: 65 would come out as A.
    std::printf("Command.Verificiation = %c\n", static_cast<char>(verdict));
}

} // namespace

VERIFY_PATTERN_SIZE::VERIFY_PATTERN_SIZE(NTracerCycleStatus* status, NCycleMachine* machine, bool automatic)
    : NVerificationState(status, machine, CycleText::ClassOf<VERIFY_PATTERN_SIZE_Language>(), automatic)
{
}

void VERIFY_PATTERN_SIZE::ExecuteState()
{
    // Same object as the pattern axis check, but with the size verification, its own check list
    // entry and the flag true.
    Verify({"LOAD", TraceInterface::EYES_RIGHT, 0, TraceInterface::OBJECT_PATTERN, TraceInterface::VERIFY_PATTERN_SIZE, true,
            VerificationCheckList::PATTERN_SIZE},
           &PrintVerdict);
}

} // namespace NTracerCycleStates
