/*
 * Declares the language texts for refused job numbers; DefineText supplies them.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NDcsJobFile_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsJobFile_Language() : NWLanguageDefinition("NDcs", "NDcsJobFile") {}

protected:
    void DefineText() override;
};
