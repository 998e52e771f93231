/*
 * Registers the calibration page's text definitions under "ZDR" and "PageCalibration".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageCalibration_Language : public NUtils::NWLanguageDefinition {
public:
    PageCalibration_Language() : NWLanguageDefinition("ZDR", "PageCalibration") {}

protected:
    void DefineText() override;
};
