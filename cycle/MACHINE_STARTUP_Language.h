/*
 * Declares the table of start-up messages that DefineText fills for MACHINE_STARTUP.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class MACHINE_STARTUP_Language : public NUtils::NWLanguageDefinition {
public:
    MACHINE_STARTUP_Language() : NWLanguageDefinition("ZDR", "MACHINE_STARTUP") {}

protected:
    void DefineText() override;
};
