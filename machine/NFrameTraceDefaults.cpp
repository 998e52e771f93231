/*
 * Sets up the editable defaults for a frame trace and ties thirteen offset parameters to integers
 * of the global unpackedSetup record. The constructor makes each offset through MakeOffset,
 * collects them in mABCOffsets and adds that group and the three plain settings to this one.
 * AddToSetupSystem is a separate step that loads the stored values with the guard disarmed. Later
 * changes pass through UpdateObserver, which hands their source to the guard.
 */
#include "machine/NFrameTraceDefaults.h"

#include "machine/NFrameTraceDefaults_Language.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerRecords.h"
#include "tracer/TracerText.h"

// Each offset's key is also its parameter name, since MakeOffset uses one string for both. The two
// must agree letter for letter, "FramePlaticCOffset" included.
void NFrameTraceDefaults_Language::DefineText()
{
    SetText("DEFAULT_EYE", "Default Eye");
    SetText("DEFAULT_FRAME", "Default Frame");
    SetText("BOTH", "Both");
    SetText("RIGHT", "Right");
    SetText("LEFT", "Left");
    SetText("METAL", "Metal");
    SetText("PLASTIC", "Plastic");
    SetText("METAL_WRAP", "Metal Wrap");
    SetText("PLASTIC_WRAP", "Plastic Wrap");
    SetText("DBLOffset", "DBL Off.");
    SetText("PatternAOffset", "Pattern Off.");
    SetText("PatternBOffset", "Pattern B Off.");
    SetText("PatternCOffset", "Pattern C Off.");
    SetText("BevelLensAOffset", "Bevel A Off.");
    SetText("BevelLensBOffset", "Bevel B Off.");
    SetText("BevelLensCOffset", "Bevel C Off.");
    SetText("FrameAOffset", "Frame A Off.");
    SetText("FrameBOffset", "Frame B Off.");
    SetText("FrameMetalCOffset", "Metal C Off.");
    SetText("FramePlaticCOffset", "Plastic C Off.");
    SetText("FrameMetalWrapCOffset", "Metal-Wrap C Off.");
    SetText("FramePlasticWrapCOffset", "Plastic-Wrap C Off.");
}

namespace {

// Limits apply to both signs and are in the parameter's own unit, before scaling. The C offsets
// take the wider one, the A, B and DBL offsets the narrower.
constexpr double kSmallLimit = 200.0;
constexpr double kCircumferenceLimit = 1000.0;

} // namespace

NFrameTraceDefaults::NFrameTraceDefaults(NUtils::NParamGroup* parent)
    : NUtils::NParamGroup("root", parent),
      NUtils::NWLanguage(TracerText::ClassOf<NFrameTraceDefaults_Language>()),
      mABCOffsets("ABCOffests")
{
    mLabel = "Frame Trace Defaults";
    const auto text = [this](const char* key) { return GetTranslatedText(key).ToString(); };
    mUsePreviousSettings.Init(true, "UsePreviousSettings");
    mUsePreviousSettings.SetUILabel("Use Previous Settings");
    mUsePreviousSettings.mAccessLevel = 1;
    mDefaultEye.mName = "DefaultEye";
    mDefaultEye.SetUILabel(text("DEFAULT_EYE"));
    // The last argument is the item's id and does not follow the display order: Both is shown
    // first but has id 2.
    mDefaultEye.AddItem(text("BOTH"), "", 2);
    mDefaultEye.AddItem(text("RIGHT"), "", 0);
    mDefaultEye.AddItem(text("LEFT"), "", 1);
    mDefaultEye.mAccessLevel = 1;
    mDefaultFrame.mName = "DefaultFrame";
    mDefaultFrame.SetUILabel(text("DEFAULT_FRAME"));
    // These ids are the frame types that NCounters::GetFrameCounter takes.
    mDefaultFrame.AddItem(text("METAL"), "", 1);
    mDefaultFrame.AddItem(text("PLASTIC"), "", 2);
    mDefaultFrame.AddItem(text("METAL_WRAP"), "", 5);
    mDefaultFrame.AddItem(text("PLASTIC_WRAP"), "", 6);
    mDefaultFrame.mAccessLevel = 1;

    // The offsets keep pointers into this record, so they need it for as long as they live.
    UnpackedSetupRecord& record = unpackedSetup;
    mDBLOffset = MakeOffset("DBLOffset", kSmallLimit, &record.DBLOffset);
    mPatternAOffset = MakeOffset("PatternAOffset", kSmallLimit, &record.PatternAOffset);
    mPatternBOffset = MakeOffset("PatternBOffset", kSmallLimit, &record.PatternBOffset);
    mPatternCOffset = MakeOffset("PatternCOffset", kCircumferenceLimit, &record.PatternCOffset);
    mBevelLensAOffset = MakeOffset("BevelLensAOffset", kSmallLimit, &record.BevelLensAOffset);
    mBevelLensBOffset = MakeOffset("BevelLensBOffset", kSmallLimit, &record.BevelLensBOffset);
    mBevelLensCOffset = MakeOffset("BevelLensCOffset", kCircumferenceLimit, &record.BevelLensCOffset);
    mFrameAOffset = MakeOffset("FrameAOffset", kSmallLimit, &record.FrameAOffset);
    mFrameBOffset = MakeOffset("FrameBOffset", kSmallLimit, &record.FrameBOffset);
    mFrameMetalCOffset = MakeOffset("FrameMetalCOffset", kCircumferenceLimit, &record.FrameMetalCOffset);
    mFramePlaticCOffset = MakeOffset("FramePlaticCOffset", kCircumferenceLimit, &record.FramePlaticCOffset);
    mFrameMetalWrapCOffset = MakeOffset("FrameMetalWrapCOffset", kCircumferenceLimit, &record.FrameMetalWrapCOffset);
    mFramePlasticWrapCOffset =
        MakeOffset("FramePlasticWrapCOffset", kCircumferenceLimit, &record.FramePlasticWrapCOffset);

    // This is the order in which the group receives the offsets; it differs from the order in
    // which they are made above.
    for (NScaledTracerIntParam* offset :
         {mDBLOffset, mFrameMetalCOffset, mFramePlaticCOffset, mFrameMetalWrapCOffset, mFramePlasticWrapCOffset,
          mPatternAOffset, mPatternBOffset, mPatternCOffset, mBevelLensAOffset, mBevelLensBOffset, mBevelLensCOffset,
          mFrameAOffset, mFrameBOffset}) {
        mABCOffsets.Add(offset);
    }
    Add(&mABCOffsets);
    Add(&mUsePreviousSettings);
    Add(&mDefaultEye);
    Add(&mDefaultFrame);
}

// Withdraws the group while its members still exist, so that the setup system is not left with a
// destroyed one.
NFrameTraceDefaults::~NFrameTraceDefaults()
{
    NSetupSystem::RemoveParamGroup(FILE_NAME);
}

// With a scale of 100, a value of 1.25 stands for 125 in the record, and a limit of 200 allows
// integers from -20000 to 20000. The vector owns the parameter; the returned pointer stays good
// when the vector grows, because only the owning pointers move.
NScaledTracerIntParam* NFrameTraceDefaults::MakeOffset(const char* name, double limit, int* field)
{
    auto offset = std::make_unique<NScaledTracerIntParam>(OFFSET_SCALE);
    offset->Init(0.0, -limit, limit, name);
    offset->SetUILabel(GetTranslatedText(name).ToString());
    offset->SetCPointer(field);
    mOffsets.push_back(std::move(offset));
    return mOffsets.back().get();
}

void NFrameTraceDefaults::AddToSetupSystem()
{
    // Loading changes the offsets and so brings notices; the guard is disarmed for that time and
    // armed again for edits that follow.
    mGuard.mArmed = false;
    NSetupSystem::AddParamGroup(FILE_NAME, this);
    NSetupSystem::LoadParamGroup(FILE_NAME);
    mGuard.mArmed = true;
}

void NFrameTraceDefaults::UpdateObserver(NObservable* source, void* hint)
{
    // The group's own handling comes first, so the guard sees the source after it.
    NUtils::NParamGroup::UpdateObserver(source, hint);
    mGuard.Check(source);
}
