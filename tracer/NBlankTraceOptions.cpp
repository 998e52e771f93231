/*
 * Keeps three option lists and the buttons that show their current choice. The constructor fills
 * each list, observes it and selects a default; from then on a notification from a list makes
 * UpdateObserver copy its label to the matching button. The destructor ends the observation.
 */
#include "tracer/NBlankTraceOptions.h"

#include "tracer/NBlankTraceOptions_Language.h"
#include "tracer/TracerText.h"
#include "tracer/TraceOptionList.h"

void NBlankTraceOptions_Language::DefineText()
{
    SetText("RIGHT", "Right");
    SetText("LEFT", "Left");
    SetText("RIMLESS", "Rimless");
    SetText("PLASTIC", "Plastic");
    SetText("METAL", "Metal");
    SetText("GROOVE", "Groove");
    SetText("BEVELED_LENS", "Beveled Lens");
    SetText("PATTERN", "Pattern");
    SetText("RIMLESS_LENS", "Rimless Lens");
}

namespace {

const NUtils::NWClassID& BlankOptionsClass()
{
    return TracerText::ClassOf<NBlankTraceOptions_Language>();
}

} // namespace

NBlankTraceOptions::NBlankTraceOptions() : NWLanguage(BlankOptionsClass())
{
    TraceOptionList::Fill(mEyeList, *this, {{RIGHT, "RIGHT"}, {LEFT, "LEFT"}});
    mEyeList.AddObserver(this);
    // An entry has to be in the list before it can be selected, so each list is filled first.
    mEyeList.GoToID(RIGHT);
    TraceOptionList::Fill(mPatternTypeList, *this,
                          {{RIMLESS, "RIMLESS"}, {PLASTIC, "PLASTIC"}, {METAL, "METAL"}, {GROOVE, "GROOVE"}});
    mPatternTypeList.AddObserver(this);
    mPatternTypeList.GoToID(PLASTIC);
    TraceOptionList::Fill(mObjectList, *this,
                          {{BEVELED_LENS, "BEVELED_LENS"}, {PATTERN, "PATTERN"}, {RIMLESS_LENS, "RIMLESS_LENS"}});
    mObjectList.AddObserver(this);
    mObjectList.GoToID(BEVELED_LENS);

    // The first labels are set by hand and have to agree with the defaults selected above. mName
    // is separate from the label: the button of the pattern types is named "Frame", that of the
    // objects "Pattern".
    mEyeButton.mName = "Eye";
    mEyeButton.SetUILabel(GetTranslatedText("RIGHT").ToString());
    mPatternTypeButton.mName = "Frame";
    mPatternTypeButton.SetUILabel(GetTranslatedText("PLASTIC").ToString());
    mObjectButton.mName = "Pattern";
    mObjectButton.SetUILabel(GetTranslatedText("BEVELED_LENS").ToString());
}

NBlankTraceOptions::~NBlankTraceOptions()
{
    // The lists are members and still exist here, so this object can be taken off them before it
    // goes.
    mObjectList.RemoveObserver(this);
    mPatternTypeList.RemoveObserver(this);
    mEyeList.RemoveObserver(this);
}

void NBlankTraceOptions::UpdateObserver(NObservable* source, void*)
{
    // The sender is recognised by its address; a notification from anything else is ignored.
    if (source == &mEyeList) {
        mEyeButton.SetUILabel(mEyeList.GetLabel());
    } else if (source == &mPatternTypeList) {
        mPatternTypeButton.SetUILabel(mPatternTypeList.GetLabel());
    } else if (source == &mObjectList) {
        mObjectButton.SetUILabel(mObjectList.GetLabel());
    }
}
