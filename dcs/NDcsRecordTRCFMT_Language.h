/*
 * Ties a language definition to NDcs and NDcsRecordTRCFMT, with DefineText overridden to supply
 * its content.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NDcsRecordTRCFMT_Language : public NUtils::NWLanguageDefinition {
public:
    NDcsRecordTRCFMT_Language() : NWLanguageDefinition("NDcs", "NDcsRecordTRCFMT") {}

protected:
    void DefineText() override;
};
