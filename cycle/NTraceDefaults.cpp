/*
 * Collects pointers to parameters that live inside the preferences' two default blocks. Nothing is
 * copied, so a pointer shows later changes and is valid only as long as its block.
 */
#include "cycle/NTraceDefaults.h"

#include "machine/NFrameTraceDefaults.h"
#include "machine/NPatternTraceDefaults.h"
#include "machine/NPreferences.h"

NTraceDefaults NTraceDefaults::Of(NPreferences* preferences)
{
    NTraceDefaults defaults;
    if (preferences == nullptr) {
        return defaults;
    }
    // Each block is looked up by itself: without a frame block the three frame pointers stay null,
    // while the pattern ones may still be set.
    if (NFrameTraceDefaults* frame = preferences->mFrameTraceDefaults.get()) {
        defaults.FrameUsePreviousSettings = &frame->mUsePreviousSettings;
        defaults.FrameDefaultEye = &frame->mDefaultEye;
        defaults.FrameDefaultFrame = &frame->mDefaultFrame;
    }
    if (NPatternTraceDefaults* pattern = preferences->mPatternTraceDefaults.get()) {
        defaults.PatternUsePreviousSettings = &pattern->mUsePreviousSettings;
        defaults.PatternDefaultEye = &pattern->mDefaultEye;
        defaults.PatternDefaultFrame = &pattern->mDefaultFrame;
        defaults.PatternDefaultPattern = &pattern->mDefaultPattern;
    }
    return defaults;
}
