/*
 * Names the text class of the trace options, whose labels DefineText supplies.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NBlankTraceOptions_Language : public NUtils::NWLanguageDefinition {
public:
    NBlankTraceOptions_Language() : NWLanguageDefinition("ZDR", "NBlankTraceOptions") {}

protected:
    void DefineText() override;
};
