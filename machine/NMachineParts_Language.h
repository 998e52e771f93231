/*
 * Ties the machine parts' error texts to the class name "NMachineParts"; DefineText supplies them.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NMachineParts_Language : public NUtils::NWLanguageDefinition {
public:
    NMachineParts_Language() : NWLanguageDefinition("ZDR", "NMachineParts") {}

protected:
    void DefineText() override;
};
