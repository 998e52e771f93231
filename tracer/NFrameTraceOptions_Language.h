/*
 * Text table for the eye and frame-type choices, filled in by DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NFrameTraceOptions_Language : public NUtils::NWLanguageDefinition {
public:
    NFrameTraceOptions_Language() : NWLanguageDefinition("ZDR", "NFrameTraceOptions") {}

protected:
    void DefineText() override;
};
