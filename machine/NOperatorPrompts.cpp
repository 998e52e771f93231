/*
 * Gives each prompt its initial value, stored name and label, then adds it to the group in the
 * order listed. The group does not register itself: its owner does so under FILE_NAME, and the
 * destructor withdraws that entry.
 */
#include "machine/NOperatorPrompts.h"

#include "machine/NOperatorPrompts_Language.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"

void NOperatorPrompts_Language::DefineText()
{
    SetText("BIRD_VIEW_TIMEOUT", "Screen Idle Timeout");
}

NOperatorPrompts::NOperatorPrompts()
    : NUtils::NParamGroup("root"), NUtils::NWLanguage(TracerText::ClassOf<NOperatorPrompts_Language>())
{
    mPermitEntryOfJobNumber.Init(true, "PermitEntryOfJobNumber");
    mPermitEntryOfJobNumber.SetUILabel("Enable Job # Field");
    mPromptStartAfterNewJob.Init(true, "PromptStartAfterNewJob");
    mPromptStartAfterNewJob.SetUILabel("Auto Start Trace on new Job");
    mPromptDBLAfterSingleTrace.Init(true, "PromptDBLAfterSingleTrace");
    mPromptDBLAfterSingleTrace.SetUILabel("Prompt for DBL after Single Trace");
    mPromptSendAfterTrace.Init(true, "PromptSendAfterTrace");
    mPromptSendAfterTrace.SetUILabel("Auto Send/Save When Done");
    // Starts at 5 seconds within the limits -1 to 30.
    mBirdViewTimeout.Init(5, -1, 30, BIRD_VIEW_TIMEOUT_NAME);
    // The language base is built before this body runs, so the lookup can be made here. The key
    // must match the one in DefineText.
    mBirdViewTimeout.SetUILabel(GetTranslatedText("BIRD_VIEW_TIMEOUT").ToString());
    mLabel = "Operator Prompts";
    Add(&mPermitEntryOfJobNumber);
    Add(&mPromptStartAfterNewJob);
    Add(&mPromptDBLAfterSingleTrace);
    Add(&mPromptSendAfterTrace);
    Add(&mBirdViewTimeout);
}

NOperatorPrompts::~NOperatorPrompts()
{
    NSetupSystem::RemoveParamGroup(FILE_NAME);
}
