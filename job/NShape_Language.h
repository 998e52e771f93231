/*
 * Ties the message texts that DefineText supplies to the pair "NJob" and "NShape".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NShape_Language : public NUtils::NWLanguageDefinition {
public:
    NShape_Language() : NUtils::NWLanguageDefinition("NJob", "NShape") {}

protected:
    void DefineText() override;
};

} // namespace NJob
