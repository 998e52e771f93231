/*
 * Declares the text class under whose name the login messages are defined.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NUserManagement_Language : public NUtils::NWLanguageDefinition {
public:
    NUserManagement_Language() : NWLanguageDefinition("ZDR", "NUserManagement") {}

protected:
    void DefineText() override;
};
