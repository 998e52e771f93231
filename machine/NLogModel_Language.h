/*
 * Declares the text table bound to "NLogModel"; DefineText fills in the categories.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NLogModel_Language : public NUtils::NWLanguageDefinition {
public:
    NLogModel_Language() : NWLanguageDefinition("ZDR", "NLogModel") {}

protected:
    void DefineText() override;
};
