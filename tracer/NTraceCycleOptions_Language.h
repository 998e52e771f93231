/*
 * Declares the text definition that the trace options' language class is built from.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NTraceCycleOptions_Language : public NUtils::NWLanguageDefinition {
public:
    NTraceCycleOptions_Language() : NWLanguageDefinition("ZDR", "NTraceCycleOptions") {}

protected:
    void DefineText() override;
};
