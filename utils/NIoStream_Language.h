/*
 * Declares the text table whose DefineText supplies the stream's error messages by key.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NUtils {

class NIoStream_Language : public NWLanguageDefinition {
public:
    NIoStream_Language() : NWLanguageDefinition("NUtils", "NIoStream") {}

protected:
    void DefineText() override;
};

} // namespace NUtils
