/*
 * Fills the eye and frame-type lists with codes and text keys, selects both eyes and metal, and
 * keeps each button's label in step with its list. The object observes both lists, and
 * UpdateObserver copies the label of the changed one to its button.
 */
#include "tracer/NFrameTraceOptions.h"

#include "tracer/NFrameTraceOptions_Language.h"
#include "tracer/TracerText.h"
#include "tracer/TraceOptionList.h"

void NFrameTraceOptions_Language::DefineText()
{
    SetText("RIGHT", "Right");
    SetText("LEFT", "Left");
    SetText("BOTH", "Both");
    SetText("PLASTIC_WRAP", "Plastic Wrap");
    SetText("METAL_WRAP", "Metal Wrap");
    SetText("PLASTIC", "Plastic");
    SetText("METAL", "Metal");
}

namespace {

const NUtils::NWClassID& FrameOptionsClass()
{
    return TracerText::ClassOf<NFrameTraceOptions_Language>();
}

} // namespace

NFrameTraceOptions::NFrameTraceOptions() : NWLanguage(FrameOptionsClass())
{
    TraceOptionList::Fill(mEyeList, *this, {{RIGHT, "RIGHT"}, {LEFT, "LEFT"}, {BOTH, "BOTH"}});
    mEyeList.AddObserver(this);
    mEyeList.GoToID(BOTH);
    TraceOptionList::Fill(mFrameTypeList, *this,
                          {{PLASTIC_WRAP, "PLASTIC_WRAP"}, {METAL_WRAP, "METAL_WRAP"}, {PLASTIC, "PLASTIC"}, {METAL, "METAL"}});
    mFrameTypeList.AddObserver(this);
    mFrameTypeList.GoToID(METAL);

    mEyeButton.mName = "Eye";
    // Set directly, so the first label matches the selection above without relying on a notice
    // from the list.
    mEyeButton.SetUILabel(GetTranslatedText("BOTH").ToString());
    mFrameTypeButton.mName = "Frame";
    mFrameTypeButton.SetUILabel(GetTranslatedText("METAL").ToString());
}

NFrameTraceOptions::~NFrameTraceOptions()
{
    // The lists hold a pointer to this object, so it is withdrawn before destruction goes on.
    mFrameTypeList.RemoveObserver(this);
    mEyeList.RemoveObserver(this);
}

void NFrameTraceOptions::UpdateObserver(NObservable* source, void*)
{
    if (source == &mEyeList) {
        mEyeButton.SetUILabel(mEyeList.GetLabel());
    } else if (source == &mFrameTypeList) {
        mFrameTypeButton.SetUILabel(mFrameTypeList.GetLabel());
    }
}
