#pragma once

#include <cstdint>

// The calibration runs of the trace step machine (modes 1 to 5): what each sets up,
// evaluates, stores and puts back.

// Start of a run: the trace description and the starting values. False (with `Error`
// set) when the run cannot give a sound result, e.g. a template diameter that is no
// diameter.
bool CalibrationStart(uint8_t mode);
// After the corrections of one eye (0 right, 1 left).
void CalibrationEvaluate(uint8_t mode, uint8_t eye);
// Mode 1 after the left eye.
void CalibrationAfterLeftEye();
// Normal end: store and send the results.
void CalibrationEnd(uint8_t mode);
// Stop or failure: every value the run changed goes back.
void CalibrationRestore(uint8_t mode);

void ResetCalibrationTrace();
