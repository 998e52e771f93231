/*
 * Registers the frame's message table under the names "NJob" and "NFrame".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NFrame_Language : public NUtils::NWLanguageDefinition {
public:
    NFrame_Language() : NUtils::NWLanguageDefinition("NJob", "NFrame") {}

protected:
    void DefineText() override;
};

} // namespace NJob
