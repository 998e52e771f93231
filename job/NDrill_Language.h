/*
 * Ties the NDrill texts to the NJob scope through the base constructor; DefineText supplies the
 * wording.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NDrill_Language : public NUtils::NWLanguageDefinition {
public:
    NDrill_Language() : NUtils::NWLanguageDefinition("NJob", "NDrill") {}

protected:
    void DefineText() override;
};

} // namespace NJob
