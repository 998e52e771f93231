/*
 * Names the text table "NPart" to its language base class; DefineText fills it.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NPart_Language : public NUtils::NWLanguageDefinition {
public:
    NPart_Language() : NWLanguageDefinition("ZDR", "NPart") {}

protected:
    void DefineText() override;
};
