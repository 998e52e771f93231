/*
 * Texts of the trace state, filed under the names ZDR and TRACE.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class TRACE_Language : public NUtils::NWLanguageDefinition {
public:
    TRACE_Language() : NWLanguageDefinition("ZDR", "TRACE") {}

protected:
    void DefineText() override;
};
