/*
 * Declares the text table of the frame bevel calibration, identified by "ZDR" and
 * "CALIBRATION_FRAME_BEVEL".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_FRAME_BEVEL_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_FRAME_BEVEL_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_FRAME_BEVEL") {}

protected:
    void DefineText() override;
};
