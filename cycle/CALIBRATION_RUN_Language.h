/*
 * Names the text table of the calibration dispatch, which defines no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_RUN_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_RUN_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_RUN") {}

protected:
    void DefineText() override;
};
