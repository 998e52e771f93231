#pragma once

#include "utils/NWLanguageDefinition.h"

// The tool selection shows no texts of its own; the table exists so that its texts can
// be added without a new class identity.
class NLensToolSelection_Language : public NUtils::NWLanguageDefinition {
public:
    NLensToolSelection_Language() : NUtils::NWLanguageDefinition("NJob", "NLensToolSelection") {}

protected:
    void DefineText() override {}
};
