/*
 * Names the text table for the pattern size axis calibration; the texts come from its DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_PATTERN_SIZE_AXIS_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_PATTERN_SIZE_AXIS_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_PATTERN_SIZE_AXIS") {}

protected:
    void DefineText() override;
};
