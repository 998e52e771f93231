/*
 * Declares the text table that NBevel looks its labels and error messages up in.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NBevel_Language : public NUtils::NWLanguageDefinition {
public:
    NBevel_Language() : NUtils::NWLanguageDefinition("NJob", "NBevel") {}

protected:
    void DefineText() override;
};

} // namespace NJob
