/*
 * Default wordings, by key, for the labels of the frame trace defaults.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NFrameTraceDefaults_Language : public NUtils::NWLanguageDefinition {
public:
    NFrameTraceDefaults_Language() : NWLanguageDefinition("ZDR", "NFrameTraceDefaults") {}

protected:
    void DefineText() override;
};
