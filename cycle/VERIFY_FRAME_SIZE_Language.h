/*
 * Texts of the frame size check, defined in the file of its state.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class VERIFY_FRAME_SIZE_Language : public NUtils::NWLanguageDefinition {
public:
    VERIFY_FRAME_SIZE_Language() : NWLanguageDefinition("ZDR", "VERIFY_FRAME_SIZE") {}

protected:
    void DefineText() override;
};
