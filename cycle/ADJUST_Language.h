/*
 * Declares the text table of the ADJUST state, identified by "ZDR" and "ADJUST".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class ADJUST_Language : public NUtils::NWLanguageDefinition {
public:
    ADJUST_Language() : NWLanguageDefinition("ZDR", "ADJUST") {}

protected:
    void DefineText() override;
};
