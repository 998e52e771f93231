/*
 * Texts of the reset message state, including the one for a failed stop.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class WAIT_FOR_RESET_Language : public NUtils::NWLanguageDefinition {
public:
    WAIT_FOR_RESET_Language() : NWLanguageDefinition("ZDR", "WAIT_FOR_RESET") {}

protected:
    void DefineText() override;
};
