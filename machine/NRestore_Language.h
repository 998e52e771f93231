/*
 * Ties the texts set up in DefineText() to "ZDR" and "NRestore".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NRestore_Language : public NUtils::NWLanguageDefinition {
public:
    NRestore_Language() : NWLanguageDefinition("ZDR", "NRestore") {}

protected:
    void DefineText() override;
};
