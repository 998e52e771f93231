#pragma once

#include <cstdint>

// Manual capture of the two frame bevel positions: 0 while running, 1 at the end.
// `key` carries the operator's input (2 capture, 4096 leave, 1 stop) and is cleared.
uint8_t CalibBevel(uint16_t* key);
void UpdateLiveBevel(int32_t value, uint8_t eye, bool blankLine);

void ResetCalibBevel();
