/*
 * Registers the group's texts by key and uses them to fill the frame-or-pattern list and to label
 * the button.
 */
#include "tracer/NTraceCycleOptions.h"

#include "tracer/NTraceCycleOptions_Language.h"
#include "tracer/TracerText.h"
#include "tracer/TraceOptionList.h"

void NTraceCycleOptions_Language::DefineText()
{
    SetText("FRAME", "Frame");
    SetText("PATTERN", "Pattern");
    SetText("FRAME_PATTERN", "Frame / Lens");
}

namespace {

const NUtils::NWClassID& CycleOptionsClass()
{
    return TracerText::ClassOf<NTraceCycleOptions_Language>();
}

} // namespace

NTraceCycleOptions::NTraceCycleOptions() : NWLanguage(CycleOptionsClass())
{
    // The ids are the enum values 0 and 2, not list positions, so selection goes by id.
    TraceOptionList::Fill(mFrameOrPatternList, *this, {{FRAME, "FRAME"}, {PATTERN, "PATTERN"}});
    mFrameOrPatternList.GoToID(FRAME);
    mActiveOptionButton.mName = "ActiveOptionBtn";
    mActiveOptionButton.SetUILabel(GetTranslatedText("FRAME_PATTERN").ToString());
}

void NTraceCycleOptions::UpdateObserver(NObservable* source, void*)
{
    if (source == &mFrameOrPatternList) {
        // The text is looked up again on each change of the list; it does not depend on the entry
        // chosen.
        mActiveOptionButton.SetUILabel(GetTranslatedText("FRAME_PATTERN").ToString());
    }
}
