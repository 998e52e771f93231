#include "machine/NPreferences.h"

#include "machine/NPreferences_Language.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"

NPreferences::NPreferences()
    : NUtils::NParamGroup("root"), NUtils::NWLanguage(TracerText::ClassOf<NPreferences_Language>())
{
    mLabel = "View";
    mViewType.mName = "ViewType";
    mViewType.SetUILabel("View");
    mViewType.AddItem("Doctor", "", VIEW_DOCTOR);
    mViewType.AddItem("Patient", "", VIEW_PATIENT);
    mTraceDelay.Init(0, 0, 10, "TraceDelay");
    mTraceDelay.SetUILabel("Trace Delay");
    Add(&mViewType);
    Add(&mTraceDelay);

    // The thread starts before its file is loaded: its first listing may use the
    // initial sort order.
    mJobStoragePreferences = std::make_unique<NJobStoragePreferences>();
    mJobStoragePreferences->Resume();
    mCommPreferences = std::make_unique<NCommPreferences>();
    mOperatorPrompts = std::make_unique<NOperatorPrompts>();
    mVerificationPreferences = std::make_unique<NVerificationPreferences>();

    mJobStoragePreferences->AddToSetupSystem();
    mCommPreferences->AddToSetupSystem();
    NSetupSystem::AddParamGroup(NOperatorPrompts::FILE_NAME, mOperatorPrompts.get());
    NSetupSystem::LoadParamGroup(NOperatorPrompts::FILE_NAME);
    mVerificationPreferences->AddToSetupSystem();
}

NPreferences::~NPreferences()
{
    NSetupSystem::RemoveParamGroup(FILE_NAME);
}
