#pragma once

#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIIntParam.h"
#include "utils/NWLanguage.h"

// What the trace cycle and the pages ask or do on their own, stored as a whole in
// "operatorPrompts.xml". The bird-view time-out is stored as "BirdViewTimeout": an
// element named "(none)" is not XML, and the reader then drops the whole file, so
// every prompt would fall back to its initial value at each start.
class NOperatorPrompts : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    static constexpr const char* FILE_NAME = "operatorPrompts.xml";
    static constexpr const char* BIRD_VIEW_TIMEOUT_NAME = "BirdViewTimeout";

    NOperatorPrompts();
    ~NOperatorPrompts() override;

    NUIBoolParam mPermitEntryOfJobNumber;
    NUIBoolParam mPromptStartAfterNewJob;
    NUIBoolParam mPromptDBLAfterSingleTrace;
    NUIBoolParam mPromptSendAfterTrace;
    // Seconds, -1 to 30, handed to the UX server unchanged.
    NUIIntParam mBirdViewTimeout;
};
