/*
 * Names the groove's message table "NGroove" within "NJob" for lookups by key.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NGroove_Language : public NUtils::NWLanguageDefinition {
public:
    NGroove_Language() : NUtils::NWLanguageDefinition("NJob", "NGroove") {}

protected:
    void DefineText() override;
};

} // namespace NJob
