/*
 * Names the text table for the error messages of the trace codec.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NDcsBinaryTrace_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsBinaryTrace_Language() : NWLanguageDefinition("NDcs", "NDcsBinaryTrace") {}

protected:
    void DefineText() override;
};
