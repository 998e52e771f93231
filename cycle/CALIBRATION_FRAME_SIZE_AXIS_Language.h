/*
 * Declares the text table of the frame size and axis calibration, identified by "ZDR" and
 * "CALIBRATION_FRAME_SIZE_AXIS".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_FRAME_SIZE_AXIS_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_FRAME_SIZE_AXIS_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_FRAME_SIZE_AXIS") {}

protected:
    void DefineText() override;
};
