/*
 * Hands "ZDR" and "NPatternTraceDefaults" to its base and supplies texts through DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NPatternTraceDefaults_Language : public NUtils::NWLanguageDefinition {
public:
    NPatternTraceDefaults_Language() : NWLanguageDefinition("ZDR", "NPatternTraceDefaults") {}

protected:
    void DefineText() override;
};
