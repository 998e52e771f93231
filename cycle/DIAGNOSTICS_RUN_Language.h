/*
 * Names the text table of the part command run, which defines no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class DIAGNOSTICS_RUN_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_RUN_Language() : NWLanguageDefinition("ZDR", "DIAGNOSTICS_RUN") {}

protected:
    void DefineText() override;
};
