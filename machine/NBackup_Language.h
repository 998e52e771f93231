/*
 * Ties the name pair "ZDR" and "NBackup" to the texts DefineText sets.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NBackup_Language : public NUtils::NWLanguageDefinition {
public:
    NBackup_Language() : NWLanguageDefinition("ZDR", "NBackup") {}

protected:
    void DefineText() override;
};
