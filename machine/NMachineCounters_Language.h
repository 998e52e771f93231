/*
 * Ties the counters' error text to the class name "NMachineCounters"; DefineText supplies it.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NMachineCounters_Language : public NUtils::NWLanguageDefinition {
public:
    NMachineCounters_Language() : NWLanguageDefinition("ZDR", "NMachineCounters") {}

protected:
    void DefineText() override;
};
