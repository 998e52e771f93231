/*
 * Supplies the message texts for the keys that SystemZDR's stage checks throw.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class SystemZDR_Language : public NUtils::NWLanguageDefinition {
public:
    SystemZDR_Language() : NWLanguageDefinition("ZDR", "SystemZDR") {}

protected:
    void DefineText() override;
};
