/*
 * Names the text table of this idle state, which defines no texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CYCLE_READY_Language : public NUtils::NWLanguageDefinition {
public:
    CYCLE_READY_Language() : NWLanguageDefinition("ZDR", "CYCLE_READY") {}

protected:
    void DefineText() override;
};
