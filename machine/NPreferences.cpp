/*
 * Builds the preference groups in one pass and connects them to their setup files in a second. The
 * view type and trace delay belong to the root itself; the other settings live in the groups it
 * owns. Construction sets initial values, and loading follows so that stored values can replace
 * them.
 */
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
    mFrameTraceDefaults = std::make_unique<NFrameTraceDefaults>();
    mPatternTraceDefaults = std::make_unique<NPatternTraceDefaults>();
    mOperatorPrompts = std::make_unique<NOperatorPrompts>();
    mVerificationPreferences = std::make_unique<NVerificationPreferences>();
    // Has no registration below, since its values live in the tracer core's record and not in a
    // setup file.
    mMachineValues = std::make_unique<NMachineValues>();

    mJobStoragePreferences->AddToSetupSystem();
    mCommPreferences->AddToSetupSystem();
    mFrameTraceDefaults->AddToSetupSystem();
    // This group and the operator prompts have no AddToSetupSystem call here, so the root adds and
    // loads them itself, adding first.
    NSetupSystem::AddParamGroup(NPatternTraceDefaults::FILE_NAME, mPatternTraceDefaults.get());
    NSetupSystem::LoadParamGroup(NPatternTraceDefaults::FILE_NAME);
    NSetupSystem::AddParamGroup(NOperatorPrompts::FILE_NAME, mOperatorPrompts.get());
    NSetupSystem::LoadParamGroup(NOperatorPrompts::FILE_NAME);
    mVerificationPreferences->AddToSetupSystem();
}

NPreferences::~NPreferences()
{
    NSetupSystem::RemoveParamGroup(FILE_NAME);
}
