/*
 * Declares the table of first-use dialogue texts that DefineText fills for MACHINE_SETUP.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class MACHINE_SETUP_Language : public NUtils::NWLanguageDefinition {
public:
    MACHINE_SETUP_Language() : NWLanguageDefinition("ZDR", "MACHINE_SETUP") {}

protected:
    void DefineText() override;
};
