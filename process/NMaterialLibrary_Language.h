/*
 * Holds the English texts for failed material lookups, keyed by string id, with a percent-marked
 * placeholder in each for the name or id sought.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NMaterialLibrary_Language : public NUtils::NWLanguageDefinition {
public:
    NMaterialLibrary_Language() : NUtils::NWLanguageDefinition("NTool", "NMaterialLibrary") {}

protected:
    void DefineText() override
    {
        SetText("MATERIAL_NOT_FOUND", "Material <%MATERIAL_NAME%> doesn't exist.");
        SetText("MATERIAL_ID_NOT_FOUND", "Material Id <%ID%> doesn't exist.");
        SetText("MATERIAL_LMATID_NOT_FOUND", "Material LmatId <%LMATID%> doesn't exist.");
    }
};
