/*
 * Supplies the message text behind the PNG encoder's error, filled in by DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NPngText_Language : public NUtils::NWLanguageDefinition {
public:
    NPngText_Language() : NWLanguageDefinition("ZDR", "NPngText") {}

protected:
    void DefineText() override;
};
