/*
 * Text definition of a single counter, which adds no wordings.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NGenericCounter_Language : public NUtils::NWLanguageDefinition {
public:
    NGenericCounter_Language() : NWLanguageDefinition("ZDR", "NGenericCounter") {}

protected:
    void DefineText() override {}
};
