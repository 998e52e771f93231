#pragma once

#include "utils/NWLanguageDefinition.h"

// The texts of the parameters themselves; the value classes share them.
class NParam_Language : public NUtils::NWLanguageDefinition {
public:
    NParam_Language() : NUtils::NWLanguageDefinition("ZDR", "NParam") {}

protected:
    void DefineText() override;
};
