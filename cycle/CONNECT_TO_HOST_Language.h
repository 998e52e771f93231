/*
 * Names the text table with the progress and error texts for connecting.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class CONNECT_TO_HOST_Language : public NUtils::NWLanguageDefinition {
public:
    CONNECT_TO_HOST_Language() : NWLanguageDefinition("ZDR", "CONNECT_TO_HOST") {}

protected:
    void DefineText() override;
};
