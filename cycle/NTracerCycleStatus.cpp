/*
 * Fills the shared cycle status with its start values and keeps its trace options in step with the
 * preference defaults. Construction sets up the parameters, copies the defaults of frames and
 * patterns into the trace options and then registers as observer of the default lists. A later
 * change of one of these lists arrives in UpdateObserver, which copies again through the same two
 * functions. The destructor ends the registration, so the lists behind mDefaults must outlive this
 * object.
 */
#include "cycle/NTracerCycleStatus.h"

#include "dcs/NDcsConnection.h"
#include "params/NBoolParam.h"
#include "params/NListParam.h"
#include "utils/NFolder.h"

#include <cstdio>
#include <initializer_list>

namespace {

// The default's current id into the option, when the option offers that id.
void CopyIfOffered(const NListParam* source, NListParam& option, std::initializer_list<int> offered)
{
    // A missing default leaves the option at its present choice.
    if (source == nullptr) {
        return;
    }
    const int id = source->GetId();
    // An id outside the offered ones changes nothing. The pattern eye, for example, offers only
    // right and left, so a default with another id keeps the eye chosen before.
    for (const int candidate : offered) {
        if (candidate == id) {
            option.GoToID(id);
            return;
        }
    }
}

// A missing parameter counts as not keeping, so the defaults are then copied.
bool KeepsPrevious(const NBoolParam* usePrevious)
{
    return usePrevious != nullptr && usePrevious->GetValue();
}

} // namespace

NTracerCycleStatus::NTracerCycleStatus(NPreferences* preferences) : NTracerCycleStatus(NTraceDefaults::Of(preferences)) {}

// The first copy ignores the use-previous settings, since a new object has no earlier choice to
// keep.
NTracerCycleStatus::NTracerCycleStatus(const NTraceDefaults& defaults) : mDefaults(defaults)
{
    // The eye is held as a character code: 82 is 'R', 76 'L' and 66 'B', which all fit the range 0
    // to 100.
    mCurrentEye.Init(EYE_RIGHT, 0, 100, "(none)");
    CurrentJobProtection.Init(false, "CurrentJobProtection");
    CurrentJobProtection.mDefault = false;
    CurrentJobProtection.SetUILabel("Protection Status");
    ClearLastJob.Init(false, "ClearLastJob");
    LensFinished.Init(false, "LensFinished");
    for (auto [flag, name] : std::initializer_list<std::pair<NUIBoolParam*, const char*>>{
             {&ACTION_BANDAID_CALIBRATION, "ACTION_BANDAID_CALIBRATION"},
             {&ACTION_LENS_SIZE_CALIBRATION, "ACTION_LENS_SIZE_CALIBRATION"},
             {&ACTION_FRAME_SIZE_AXIS_CALIBRATION, "ACTION_FRAME_SIZE_AXIS_CALIBRATION"},
             {&ACTION_PATTERN_SIZE_AXIS_CALIBRATION, "ACTION_PATTERN_SIZE_AXIS_CALIBRATION"},
             {&ACTION_FRAME_BEVEL_CALIBRATION, "ACTION_FRAME_BEVEL_CALIBRATION"},
             {&ACTION_VERIFY_FRAME_SIZE, "ACTION_VERIFY_FRAME_SIZE"},
             {&ACTION_VERIFY_FRAME_AXIS_RIGHT, "ACTION_VERIFY_FRAME_AXIS_RIGHT"},
             {&ACTION_VERIFY_FRAME_AXIS_LEFT, "ACTION_VERIFY_FRAME_AXIS_LEFT"},
             {&ACTION_VERIFY_PATTERN_AXIS, "ACTION_VERIFY_PATTERN_AXIS"},
             {&ACTION_VERIFY_PATTERN_SIZE, "ACTION_VERIFY_PATTERN_SIZE"},
             {&ACTION_VERIFY_LENS_SIZE, "ACTION_VERIFY_LENS_SIZE"}}) {
        flag->Init(false, name);
    }
    RemoteSupportStatusString.Init("", "RemoteSupportStatusString");
    RemoteSupportStatus.Init(0, 0, 2147483647, "RemoteSupportStatus");

    NFolder savedJobs("savedJobs/");
    CopyFrameDefaults();
    CopyPatternDefaults();
    for (NListParam* list : ObservedDefaults()) {
        list->AddObserver(this);
    }
}

NTracerCycleStatus::~NTracerCycleStatus()
{
    std::printf("~NTraceCycleStatus\n");
    // Without this the lists would go on notifying a destroyed object.
    for (NListParam* list : ObservedDefaults()) {
        list->RemoveObserver(this);
    }
}

// Registration and removal both take their lists from here, which keeps them matched. Null
// defaults are left out.
std::vector<NListParam*> NTracerCycleStatus::ObservedDefaults() const
{
    std::vector<NListParam*> lists;
    for (NListParam* list : {mDefaults.FrameDefaultEye, mDefaults.FrameDefaultFrame, mDefaults.PatternDefaultEye,
                             mDefaults.PatternDefaultFrame, mDefaults.PatternDefaultPattern}) {
        if (list != nullptr) {
            lists.push_back(list);
        }
    }
    return lists;
}

void NTracerCycleStatus::CopyFrameDefaults()
{
    NFrameTraceOptions& frame = mTraceOptions.mFrameOptions;
    CopyIfOffered(mDefaults.FrameDefaultEye, frame.mEyeList,
                  {NFrameTraceOptions::RIGHT, NFrameTraceOptions::LEFT, NFrameTraceOptions::BOTH});
    CopyIfOffered(mDefaults.FrameDefaultFrame, frame.mFrameTypeList,
                  {NFrameTraceOptions::METAL, NFrameTraceOptions::PLASTIC, NFrameTraceOptions::METAL_WRAP,
                   NFrameTraceOptions::PLASTIC_WRAP});
}

void NTracerCycleStatus::CopyPatternDefaults()
{
    NBlankTraceOptions& blank = mTraceOptions.mBlankOptions;
    CopyIfOffered(mDefaults.PatternDefaultEye, blank.mEyeList, {NBlankTraceOptions::RIGHT, NBlankTraceOptions::LEFT});
    CopyIfOffered(mDefaults.PatternDefaultFrame, blank.mPatternTypeList,
                  {NBlankTraceOptions::METAL, NBlankTraceOptions::PLASTIC, NBlankTraceOptions::RIMLESS,
                   NBlankTraceOptions::GROOVE});
    CopyIfOffered(mDefaults.PatternDefaultPattern, blank.mObjectList,
                  {NBlankTraceOptions::BEVELED_LENS, NBlankTraceOptions::PATTERN, NBlankTraceOptions::RIMLESS_LENS});
}

// The source is ignored, so a change in one list copies both sides: a new pattern eye also
// overwrites the frame options, unless the frame side keeps its previous settings. The
// use-previous parameters are not observed themselves; switching one takes effect at the next list
// change.
void NTracerCycleStatus::UpdateObserver(NObservable* source, void* hint)
{
    (void)source;
    (void)hint;
    std::printf("Udpate CycleDefaults from Preferences\n");
    if (!KeepsPrevious(mDefaults.FrameUsePreviousSettings)) {
        CopyFrameDefaults();
    }
    if (!KeepsPrevious(mDefaults.PatternUsePreviousSettings)) {
        CopyPatternDefaults();
    }
}
