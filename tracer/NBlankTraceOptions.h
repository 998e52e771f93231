#pragma once

#include "params/NUIButtonParam.h"
#include "params/NUIListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

// The operator's choices for a pattern or lens trace: which eye, the pattern's kind
// and the kind of object, as the core's codes. Each button's label shows the
// current choice.
class NBlankTraceOptions : public NObserver, public NUtils::NWLanguage {
public:
    enum EYE { RIGHT = 0, LEFT = 1 };
    enum PATTERN_TYPE { METAL = 1, PLASTIC = 2, RIMLESS = 3, GROOVE = 4 };
    // Trace objects as the core codes them.
    enum OBJECT { BEVELED_LENS = 1, PATTERN = 2, RIMLESS_LENS = 5 };

    NBlankTraceOptions();
    ~NBlankTraceOptions() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    NUIListParam mEyeList;
    NUIListParam mPatternTypeList;
    NUIListParam mObjectList;
    NUIButtonParam mEyeButton;
    NUIButtonParam mPatternTypeButton;
    NUIButtonParam mObjectButton;
};
