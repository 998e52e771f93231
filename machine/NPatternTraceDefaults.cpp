/*
 * Builds the choices a new pattern trace starts from, with their texts taken from the language
 * class. DefineText fills the keys and the constructor looks them up for labels and list items, so
 * a key has to be spelled alike in both places. The owner registers and loads the group under
 * FILE_NAME once it is built; the destructor withdraws it.
 */
#include "machine/NPatternTraceDefaults.h"

#include "machine/NPatternTraceDefaults_Language.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"

void NPatternTraceDefaults_Language::DefineText()
{
    SetText("DEFAULT_EYE", "Default Eye");
    SetText("DEFAULT_FRAME", "Default Frame");
    SetText("DEFAULT_PATTERN", "Default Pattern");
    SetText("RIGHT", "Right");
    SetText("LEFT", "Left");
    SetText("METAL", "Metal");
    SetText("PLASTIC", "Plastic");
    SetText("GROOVE", "Groove");
    SetText("RIMLESS", "Rimless");
    SetText("METAL_WRAP", "Metal Wrap");
    SetText("PLASTIC_WRAP", "Plastic Wrap");
    SetText("BEVELED_LENS", "Beveled Lens");
    SetText("PATTERN", "Pattern");
    SetText("RIMLESS_LENS", "Rimless Lens");
}

NPatternTraceDefaults::NPatternTraceDefaults(NUtils::NParamGroup* parent)
    : NUtils::NParamGroup("root", parent), NUtils::NWLanguage(TracerText::ClassOf<NPatternTraceDefaults_Language>())
{
    mLabel = "Pattern Trace Defaults";
    // Captures this for the lookup, which works here because the language base is already
    // constructed.
    const auto text = [this](const char* key) { return GetTranslatedText(key).ToString(); };
    mUsePreviousSettings.Init(true, "UsePreviousSettings");
    mUsePreviousSettings.SetUILabel("Use Previous Settings");
    mUsePreviousSettings.mAccessLevel = 1;
    mDefaultEye.mName = "DefaultEye";
    mDefaultEye.SetUILabel(text("DEFAULT_EYE"));
    mDefaultEye.AddItem(text("RIGHT"), "", 0);
    mDefaultEye.AddItem(text("LEFT"), "", 1);
    mDefaultEye.mAccessLevel = 1;
    mDefaultFrame.mName = "DefaultFrame";
    mDefaultFrame.SetUILabel(text("DEFAULT_FRAME"));
    mDefaultFrame.AddItem(text("METAL"), "", 1);
    mDefaultFrame.AddItem(text("PLASTIC"), "", 2);
    // The number is the item's id, not its position: Groove has id 4 yet stands before Rimless
    // with 3. Reordering the lines must leave the ids with their items.
    mDefaultFrame.AddItem(text("GROOVE"), "", 4);
    mDefaultFrame.AddItem(text("RIMLESS"), "", 3);
    mDefaultFrame.mAccessLevel = 1;
    mDefaultPattern.mName = "DefaultPattern";
    mDefaultPattern.SetUILabel(text("DEFAULT_PATTERN"));
    mDefaultPattern.AddItem(text("BEVELED_LENS"), "", 1);
    mDefaultPattern.AddItem(text("PATTERN"), "", 2);
    // Ids may have gaps: this list goes from 2 to 5.
    mDefaultPattern.AddItem(text("RIMLESS_LENS"), "", 5);
    mDefaultPattern.mAccessLevel = 1;
    Add(&mUsePreviousSettings);
    Add(&mDefaultEye);
    Add(&mDefaultFrame);
    Add(&mDefaultPattern);
}

NPatternTraceDefaults::~NPatternTraceDefaults()
{
    // The setup system was handed a plain pointer to this group, so the entry goes before the
    // members do.
    NSetupSystem::RemoveParamGroup(FILE_NAME);
}
