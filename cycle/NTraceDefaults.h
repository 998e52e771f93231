#pragma once

class NBoolParam;
class NListParam;
class NPreferences;

// The preferences' frame and pattern trace defaults that the cycle status copies into
// its trace options: the machine's settings own them, the status only observes them.
// A null list is a default the program does not have; it is skipped.
struct NTraceDefaults {
    // The frame and pattern trace defaults of the preferences; none for null.
    static NTraceDefaults Of(NPreferences* preferences);

    NBoolParam* FrameUsePreviousSettings = nullptr;
    NListParam* FrameDefaultEye = nullptr;
    NListParam* FrameDefaultFrame = nullptr;
    NBoolParam* PatternUsePreviousSettings = nullptr;
    NListParam* PatternDefaultEye = nullptr;
    NListParam* PatternDefaultFrame = nullptr;
    NListParam* PatternDefaultPattern = nullptr;
};
