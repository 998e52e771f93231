/*
 * Ties the message texts that DefineText supplies to the pair "NJob" and "NShapePoint".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NShapePoint_Language : public NUtils::NWLanguageDefinition {
public:
    NShapePoint_Language() : NUtils::NWLanguageDefinition("NJob", "NShapePoint") {}

protected:
    void DefineText() override;
};

} // namespace NJob
