/*
 * Declares the table of host answer texts that DefineText fills for DOWNLOAD_JOB.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class DOWNLOAD_JOB_Language : public NUtils::NWLanguageDefinition {
public:
    DOWNLOAD_JOB_Language() : NWLanguageDefinition("ZDR", "DOWNLOAD_JOB") {}

protected:
    void DefineText() override;
};
