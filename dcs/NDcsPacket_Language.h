/*
 * Names the language section of the packet's error texts, set by DefineText.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NDcsPacket_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsPacket_Language() : NWLanguageDefinition("NDcs", "NDcsPacket") {}

protected:
    void DefineText() override;
};
