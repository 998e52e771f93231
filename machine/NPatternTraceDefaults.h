#pragma once

#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIListParam.h"
#include "utils/NWLanguage.h"

// What a new pattern trace starts from: eye, frame kind and pattern kind, stored as a
// whole in "patterntraceDefaults.xml". Only the Tech level may edit it.
class NPatternTraceDefaults : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    static constexpr const char* FILE_NAME = "patterntraceDefaults.xml";

    explicit NPatternTraceDefaults(NUtils::NParamGroup* parent = nullptr);
    ~NPatternTraceDefaults() override;

    NUIBoolParam mUsePreviousSettings;
    NUIListParam mDefaultEye;
    NUIListParam mDefaultFrame;
    NUIListParam mDefaultPattern;
};
