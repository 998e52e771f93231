/*
 * Names the text table that holds the labels and errors of axes.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NAxisPart_Language : public NUtils::NWLanguageDefinition {
public:
    NAxisPart_Language() : NWLanguageDefinition("ZDR", "NAxisPart") {}

protected:
    void DefineText() override;
};
