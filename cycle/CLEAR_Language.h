/*
 * Names the text table of the CLEAR state, which defines no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CLEAR_Language : public NUtils::NWLanguageDefinition {
public:
    CLEAR_Language() : NWLanguageDefinition("ZDR", "CLEAR") {}

protected:
    void DefineText() override;
};
