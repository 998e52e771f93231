/*
 * Texts of the frame axis check, defined next to VERIFY_FRAME_AXIS::ExecuteState.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class VERIFY_FRAME_AXIS_Language : public NUtils::NWLanguageDefinition {
public:
    VERIFY_FRAME_AXIS_Language() : NWLanguageDefinition("ZDR", "VERIFY_FRAME_AXIS") {}

protected:
    void DefineText() override;
};
