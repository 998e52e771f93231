/*
 * Ties the NDrillFeature texts to the NJob scope through the base constructor; DefineText supplies
 * the wording.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NDrillFeature_Language : public NUtils::NWLanguageDefinition {
public:
    NDrillFeature_Language() : NUtils::NWLanguageDefinition("NJob", "NDrillFeature") {}

protected:
    void DefineText() override;
};

} // namespace NJob
