/*
 * Holds the one error text of NProcessToolType, used when GetProcessMaterial finds no match.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NProcessToolType_Language : public NUtils::NWLanguageDefinition {
public:
    NProcessToolType_Language() : NUtils::NWLanguageDefinition("NTool", "NProcessToolType") {}

protected:
    void DefineText() override
    {
        SetText("MATERIAL_NOT_FOUND", "Material <%MATERIAL_NAME%> is not defined for this tool");
    }
};
