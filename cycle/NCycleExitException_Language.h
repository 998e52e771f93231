/*
 * Supplies the texts for the two string ids the exit exception is built with; the ids must match
 * exactly.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NCycleExitException_Language : public NUtils::NWLanguageDefinition {
public:
    NCycleExitException_Language() : NWLanguageDefinition("ZDR", "NCycleExitException") {}

protected:
    void DefineText() override
    {
        SetText("CYCLE_EXIT_EXCEPTION", "A cycle exit has been requested.");
        SetText("NO_MESSAGE_OBSERVER", "No Message Observer (UI)");
    }
};
