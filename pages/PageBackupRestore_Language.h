/*
 * Binds the texts that DefineText supplies to the names "ZDR" and "PageBackupRestore".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class PageBackupRestore_Language : public NUtils::NWLanguageDefinition {
public:
    PageBackupRestore_Language() : NWLanguageDefinition("ZDR", "PageBackupRestore") {}

protected:
    void DefineText() override;
};
