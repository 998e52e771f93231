/*
 * Declares the table that holds the English texts for the exception class's own ids.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NUtils {

class NWException_Language : public NWLanguageDefinition {
public:
    NWException_Language() : NWLanguageDefinition("NUtils", "NWException") {}

protected:
    void DefineText() override;
};

} // namespace NUtils
