/*
 * Defines the texts of the tool store under the pair of names that StoreClass carries.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NToolStore_Language : public NUtils::NWLanguageDefinition {
public:
    NToolStore_Language() : NUtils::NWLanguageDefinition("NTool", "NToolStore") {}

protected:
    void DefineText() override
    {
        SetText("NOT_INSTALLED", "(Not Installed)");
        /* This key is spelled with a space, unlike the underscores of its neighbours, and a lookup
           must match it. */
        SetText("MAIN SPINDLE", "MAIN SPINDLE");
        SetText("DRILL", "DRILL");
        SetText("NONE_AVAILABLE", "NONE AVAILABLE");
        SetText("NO_ASSEMBLY", "NO ASSEMBLY");
    }
};
