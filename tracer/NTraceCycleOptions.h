#pragma once

#include "params/NUIButtonParam.h"
#include "params/NUIListParam.h"
#include "tracer/NBlankTraceOptions.h"
#include "tracer/NFrameTraceOptions.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

// The operator's choices for the next trace. The frame-or-pattern list holds the
// core's object code of a frame (0) or of a pattern (2): with 0 the trace takes its
// eyes and type from the frame options, with 2 from the blank options.
class NTraceCycleOptions : public NObserver, public NUtils::NWLanguage {
public:
    enum OBJECT { FRAME = 0, PATTERN = 2 };

    NTraceCycleOptions();
    ~NTraceCycleOptions() override = default;

    // Reacts to the frame-or-pattern list once a user of the group registers it there.
    void UpdateObserver(NObservable* source, void* hint) override;

    NFrameTraceOptions mFrameOptions;
    NBlankTraceOptions mBlankOptions;
    NUIListParam mFrameOrPatternList;
    NUIButtonParam mActiveOptionButton;
};
