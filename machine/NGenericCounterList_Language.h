/*
 * Default wording of the error for a counter name not found.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NGenericCounterList_Language : public NUtils::NWLanguageDefinition {
public:
    NGenericCounterList_Language() : NWLanguageDefinition("ZDR", "NGenericCounterList") {}

protected:
    void DefineText() override;
};
