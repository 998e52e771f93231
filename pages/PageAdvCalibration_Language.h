/*
 * Declares a text table named by "ZDR" and "PageAdvCalibration"; DefineText sets its texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageAdvCalibration_Language : public NUtils::NWLanguageDefinition {
public:
    PageAdvCalibration_Language() : NWLanguageDefinition("ZDR", "PageAdvCalibration") {}

protected:
    void DefineText() override;
};
