/*
 * Ties the text table of RECALL_JOB to its identifiers, "ZDR" and "RECALL_JOB".
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class RECALL_JOB_Language : public NUtils::NWLanguageDefinition {
public:
    RECALL_JOB_Language() : NWLanguageDefinition("ZDR", "RECALL_JOB") {}

protected:
    void DefineText() override;
};
