/*
 * Passes the names NDcs and NDcsDatabase to its base; DefineText defines the text.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NDcsDatabase_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsDatabase_Language() : NWLanguageDefinition("NDcs", "NDcsDatabase") {}

protected:
    void DefineText() override;
};
