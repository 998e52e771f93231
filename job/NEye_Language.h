/*
 * Identifies the eye's message table to the text store as "NJob" and "NEye".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NEye_Language : public NUtils::NWLanguageDefinition {
public:
    NEye_Language() : NUtils::NWLanguageDefinition("NJob", "NEye") {}

protected:
    void DefineText() override;
};

} // namespace NJob
