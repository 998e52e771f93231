#pragma once

#include "utils/NWLanguageDefinition.h"

// The list shows no texts of its own.
class VerificationCheckList_Language : public NUtils::NWLanguageDefinition {
public:
    VerificationCheckList_Language() : NWLanguageDefinition("ZDR", "VerificationCheckList") {}

protected:
    void DefineText() override {}
};
