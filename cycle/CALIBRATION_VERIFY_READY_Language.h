/*
 * Names the text table of the verification menu, which defines no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CALIBRATION_VERIFY_READY_Language : public NUtils::NWLanguageDefinition {
public:
    CALIBRATION_VERIFY_READY_Language() : NWLanguageDefinition("ZDR", "CALIBRATION_VERIFY_READY") {}

protected:
    void DefineText() override;
};
