#pragma once

#include "params/NUIButtonParam.h"
#include "params/NUIListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

// The operator's choices for a frame trace: which eyes and which frame type, as
// the core's codes. Each button's label shows the current choice.
class NFrameTraceOptions : public NObserver, public NUtils::NWLanguage {
public:
    // Eyes as the core codes them.
    enum EYE { RIGHT = 0, LEFT = 1, BOTH = 2 };
    // Frame types as the core codes them.
    enum FRAME_TYPE { METAL = 1, PLASTIC = 2, METAL_WRAP = 5, PLASTIC_WRAP = 6 };

    NFrameTraceOptions();
    ~NFrameTraceOptions() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    NUIListParam mEyeList;
    NUIListParam mFrameTypeList;
    NUIButtonParam mEyeButton;
    NUIButtonParam mFrameTypeButton;
};
