/*
 * Texts of the lens size check; the state's source file fills them in.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class VERIFY_LENS_SIZE_Language : public NUtils::NWLanguageDefinition {
public:
    VERIFY_LENS_SIZE_Language() : NWLanguageDefinition("ZDR", "VERIFY_LENS_SIZE") {}

protected:
    void DefineText() override;
};
