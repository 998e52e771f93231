/*
 * Default wordings, by key, for the titles of the counter tables.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NCounters_Language : public NUtils::NWLanguageDefinition {
public:
    NCounters_Language() : NWLanguageDefinition("ZDR", "NCounters") {}

protected:
    void DefineText() override;
};
