/*
 * Ties a language definition to NDcs and NDcsRecord, with DefineText overridden to supply its
 * content.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NDcsRecord_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsRecord_Language() : NWLanguageDefinition("NDcs", "NDcsRecord") {}

protected:
    void DefineText() override;
};
