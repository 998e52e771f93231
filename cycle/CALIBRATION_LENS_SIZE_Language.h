/*
 * Declares the text table of the lens size calibration, identified by "ZDR" and
 * "CALIBRATION_LENS_SIZE".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_LENS_SIZE_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_LENS_SIZE_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_LENS_SIZE") {}

protected:
    void DefineText() override;
};
