/*
 * Declares the text table of the bandaid calibration, identified by "ZDR" and
 * "CALIBRATION_BANDAID".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_BANDAID_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_BANDAID_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_BANDAID") {}

protected:
    void DefineText() override;
};
