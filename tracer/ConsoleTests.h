#pragma once

#include <cstdint>

// The console's hardware screens: one step per main-loop pass; the operator's key
// arrives in `control` and is cleared by the step.
void ThetaTestStep(uint16_t* control);
void CarriageTestStep(uint16_t* control);
void DiagnosticsStep(uint16_t* control);

void UpdateThetaData(bool stopped, bool first, bool refresh);
void UpdateCarData(bool stopped, bool first, bool refresh);
void WriteCycleSelections(int8_t* cursor, bool stopped, uint8_t line);

// The raw-command console; returns 1 when the operator leaves it.
uint8_t Monitor();

void ResetConsoleTests();
