/*
 * Holds the one error text of NProcessPhase, under the key that CreateSettings throws with.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NProcessPhase_Language : public NUtils::NWLanguageDefinition {
public:
    NProcessPhase_Language() : NUtils::NWLanguageDefinition("NTool", "NProcessPhase") {}

protected:
    void DefineText() override { SetText("PHASE_TYPE_DOESNT_EXIST", "Phase type <%PHASE_TYPE_NAME%> doesn't exist."); }
};
