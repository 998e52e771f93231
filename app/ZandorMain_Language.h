/*
 * A language definition on top of NWLanguageDefinition; overriding DefineText supplies its texts.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class ZandorMain_Language : public NUtils::NWLanguageDefinition {
public:
    ZandorMain_Language() : NWLanguageDefinition("ZDR", "ZandorMain") {}

protected:
    void DefineText() override;
};
