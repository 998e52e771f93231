/*
 * Declares the table of save and overwrite texts that DefineText fills.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class FINALIZE_Language : public NUtils::NWLanguageDefinition {
public:
    FINALIZE_Language() : NWLanguageDefinition("ZDR", "FINALIZE") {}

protected:
    void DefineText() override;
};
