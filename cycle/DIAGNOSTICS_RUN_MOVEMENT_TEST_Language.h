/*
 * Declares the movement test's table of operator texts, which DefineText fills for the state.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class DIAGNOSTICS_RUN_MOVEMENT_TEST_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_RUN_MOVEMENT_TEST_Language() : NWLanguageDefinition("ZDR", "DIAGNOSTICS_RUN_MOVEMENT_TEST") {}

protected:
    void DefineText() override;
};
