/*
 * Declares the text class under whose name the guard's refusal message is defined.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NTracerValueGuard_Language : public NUtils::NWLanguageDefinition {
public:
    NTracerValueGuard_Language() : NWLanguageDefinition("ZDR", "NTracerValueGuard") {}

protected:
    void DefineText() override;
};
