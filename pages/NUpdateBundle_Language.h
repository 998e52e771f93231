/*
 * Declares the text table for NUpdateBundle's failure messages, filled in by DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NUpdateBundle_Language : public NUtils::NWLanguageDefinition {
public:
    NUpdateBundle_Language() : NWLanguageDefinition("Q7", "NUpdateBundle") {}

protected:
    void DefineText() override;
};
