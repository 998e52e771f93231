/*
 * Text table registered under the exception's name, with its entry set in DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NCycleStopException_Language : public NUtils::NWLanguageDefinition {
public:
    NCycleStopException_Language() : NWLanguageDefinition("ZDR", "NCycleStopException") {}

protected:
    void DefineText() override;
};
