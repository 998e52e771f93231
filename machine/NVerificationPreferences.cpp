/*
 * Holds the settings that decide when verifications are due and keeps the trace count behind one
 * of them. The constructor gives defaults, labels and access levels; AddToSetupSystem then
 * registers the parameters and loads the stored values over those defaults. CountTrace is called
 * per trace and reports when the trigger has been passed. The observer ties the trigger's
 * visibility to the switch for counting.
 */
#include "machine/NVerificationPreferences.h"

#include "machine/NSetupWithdrawal.h"
#include "machine/NVerificationPreferences_Language.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"

#include <climits>
#include <iostream>

void NVerificationPreferences_Language::DefineText()
{
    SetText("VerifyOnStartup", "Verify On Startup");
    SetText("VerifyOnTraceCount", "Verify On Trace #");
    SetText("TraceCountTrigger", "Trace Trigger #");
    SetText("VerificationType", "Verification Type");
    SetText("All", "All");
    SetText("FrameLens", "Frame & Lens");
    SetText("FramePattern", "Frame & Pattern");
    SetText("Frame", "Frame");
    SetText("CSizeTolerance", "C-Size Tolerance");
}

NVerificationPreferences::NVerificationPreferences()
    : NUtils::NParamGroup("Verification"),
      NUtils::NWLanguage(TracerText::ClassOf<NVerificationPreferences_Language>())
{
    mLabel = "Verification";
    mVerifyOnStartup.Init(false, "VerifyOnStartup");
    mVerifyOnTraceCount.Init(false, "VerifyOnTraceCount");
    mTraceCountTrigger.Init(200, 0, 9999, "TraceCountTrigger");
    mTraceCounter.Init(0, 0, INT_MAX, "TraceCounter");
    mTraceCounter.SetVisible(false);
    mVerificationType.mName = "VerificationType";
    mVerificationType.AddItem(GetTranslatedText("All").ToString(), "", TYPE_ALL);
    mVerificationType.AddItem(GetTranslatedText("FrameLens").ToString(), "", TYPE_FRAME_LENS);
    mVerificationType.AddItem(GetTranslatedText("FramePattern").ToString(), "", TYPE_FRAME_PATTERN);
    mVerificationType.AddItem(GetTranslatedText("Frame").ToString(), "", TYPE_FRAME);
    mVerificationType.GoToID(TYPE_ALL);
    mCSizeTolerance.Init(0.2, 0.1, 0.4, "CSizeTolerance");

    for (NUIParam* param : std::initializer_list<NUIParam*>{&mVerifyOnStartup, &mVerifyOnTraceCount,
                                                            &mTraceCountTrigger, &mVerificationType,
                                                            &mCSizeTolerance}) {
        // The label is looked up by the parameter's own name, so renaming a parameter means
        // renaming its key in DefineText as well. The trace counter is left out of this list: it
        // is hidden and has no text there.
        param->SetUILabel(GetTranslatedText(param->GetParamPart().GetName().c_str()).ToString());
        param->mAccessLevel = 1;
    }
    for (NParam* param : std::initializer_list<NParam*>{&mVerifyOnStartup, &mVerifyOnTraceCount, &mTraceCountTrigger,
                                                        &mTraceCounter, &mVerificationType, &mCSizeTolerance}) {
        Add(param);
    }
    mVerifyOnTraceCount.AddObserver(this);
    // The observer acts on changes alone, so the first visibility has to be set by hand to match
    // the default.
    mTraceCountTrigger.SetVisible(mVerifyOnTraceCount.GetValue());
}

NVerificationPreferences::~NVerificationPreferences()
{
    mVerifyOnTraceCount.RemoveObserver(this);
    NSetupSystem::RemoveParamGroup(FILE_NAME);
    // Without a call of AddToSetupSystem nothing was registered under the address, so there is
    // nothing to withdraw.
    if (mRegistered) {
        WithdrawFromSetup(mAddress);
    }
}

void NVerificationPreferences::PrintStartup() const
{
    std::cout << "NVerificationPreferences::AddToSetupSystem()" << (mVerifyOnStartup.GetValue() ? 1 : 0) << std::endl;
}

void NVerificationPreferences::AddToSetupSystem()
{
    // Printed before and after the load, so the console shows the start-up switch as it was and as
    // the file left it.
    PrintStartup();
    mRegistered = true;
    for (NParam* param : std::initializer_list<NParam*>{&mVerifyOnStartup, &mVerifyOnTraceCount, &mTraceCountTrigger,
                                                        &mTraceCounter, &mVerificationType, &mCSizeTolerance}) {
        NSetupSystem::Add(&mAddress, param);
    }
    NSetupSystem::Load(&mAddress);
    PrintStartup();
}

bool NVerificationPreferences::CountTrace()
{
    const int counted = mTraceCounter.GetValue();
    // The count stops at INT_MAX instead of overflowing.
    mTraceCounter.SetValue(counted < INT_MAX ? counted + 1 : counted);
    // The count must exceed the trigger: with 200 and a counter starting at 0, the 200th trace
    // gives false and the 201st gives true. A trigger of 0 makes every trace due. Counting goes on
    // while the switch is off, so turning it on with the count already past the trigger makes the
    // next trace due.
    if (!mVerifyOnTraceCount.GetValue() || mTraceCounter.GetValue() <= mTraceCountTrigger.GetValue()) {
        return false;
    }
    mTraceCounter.SetValue(0);
    return true;
}

void NVerificationPreferences::UpdateObserver(NObservable* source, void* hint)
{
    // This runs for whatever source reports, so the two states are compared and the visibility is
    // touched only when they differ.
    if (mVerifyOnTraceCount.GetValue() != mTraceCountTrigger.IsVisible()) {
        mTraceCountTrigger.SetVisible(mVerifyOnTraceCount.GetValue());
    }
    NUtils::NParamGroup::UpdateObserver(source, hint);
}
