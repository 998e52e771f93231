/*
 * Names the text table of the verification dispatch, which defines no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_VERIFY_RUN_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_VERIFY_RUN_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_VERIFY_RUN") {}

protected:
    void DefineText() override;
};
