/*
 * Ties the text table of READY to its identifiers, "ZDR" and "READY".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class READY_Language : public NUtils::NWLanguageDefinition {
public:
    READY_Language() : NWLanguageDefinition("ZDR", "READY") {}

protected:
    void DefineText() override;
};
