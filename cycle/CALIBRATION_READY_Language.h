/*
 * Names the text table of the calibration menu, which defines no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_READY_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_READY_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_READY") {}

protected:
    void DefineText() override;
};
