/*
 * Names the text table "NPartCommand" to its language base class; DefineText fills it.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NPartCommand_Language : public NUtils::NWLanguageDefinition {
public:
    NPartCommand_Language() : NWLanguageDefinition("ZDR", "NPartCommand") {}

protected:
    void DefineText() override;
};
