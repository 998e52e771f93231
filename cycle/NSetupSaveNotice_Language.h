/*
 * Names the text table of the settings message; DefineText is in NSetupSaveNotice.cpp.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NSetupSaveNotice_Language : public NUtils::NWLanguageDefinition {
public:
    NSetupSaveNotice_Language() : NWLanguageDefinition("ZDR", "NSetupSaveNotice") {}

protected:
    void DefineText() override;
};
