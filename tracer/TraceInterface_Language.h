/*
 * Supplies two fixed names to the text-table base and overrides its DefineText hook.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class TraceInterface_Language : public NUtils::NWLanguageDefinition {
public:
    TraceInterface_Language() : NWLanguageDefinition("ZDR", "TraceInterface") {}

protected:
    void DefineText() override;
};
