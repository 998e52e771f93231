/*
 * Holds the message that GetToolType throws for an unknown uid, with a placeholder that takes that
 * uid.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NProcessDataLibrary_Language : public NUtils::NWLanguageDefinition {
public:
    NProcessDataLibrary_Language() : NUtils::NWLanguageDefinition("NTool", "NProcessDataLibrary") {}

protected:
    void DefineText() override { SetText("TOOL_TYPE_DOESNT_EXIST", "Tool type <%TOOL_TYPE_NAME%> doesn't exist"); }
};
