/*
 * Ties the texts that DefineText supplies to the names "NDcs" and "NDcsConnection".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NDcsConnection_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsConnection_Language() : NWLanguageDefinition("NDcs", "NDcsConnection") {}

protected:
    void DefineText() override;
};
