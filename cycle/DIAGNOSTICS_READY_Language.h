/*
 * Names the text table of the diagnostics page, which defines no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class DIAGNOSTICS_READY_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_READY_Language() : NWLanguageDefinition("ZDR", "DIAGNOSTICS_READY") {}

protected:
    void DefineText() override;
};
