/*
 * Builds the tree of calibration values and binds each value to its field in unpackedSetup, the
 * record shared with the tracer core. The constructor fills four groups through AddInt, AddDouble
 * and AddButton, which create a parameter, label it from the text table and keep ownership of it.
 * The groups and the two tracer lists hold plain pointers to the same objects. In the other
 * direction, RefreshFromCore walks those lists and copies the record's present contents into the
 * parameters.
 */
#include "machine/NMachineValues.h"

#include "machine/NMachineValues_Language.h"
#include "tracer/TracerRecords.h"
#include "tracer/TracerText.h"

#include <climits>

// The keys are the parameter names: AddInt, AddDouble and AddButton use one string both as name
// and as label key. A renamed parameter needs its key renamed here as well.
void NMachineValues_Language::DefineText()
{
    SetText("RFrameBevelPos", "Right Frame Bevel Pos");
    SetText("LFrameBevelPos", "Left Frame Bevel Pos");
    SetText("PatternBevelPos", "Pattern Bevel Pos");
    SetText("LensBevelPos", "Lens Bevel Pos");
    SetText("RimlessBevelPos", "Rimless Bevel Pos");
    SetText("RightEyeAxisOff", "Right Eye Axis Offset");
    SetText("LeftEyeAxisOff", "Left Eye Axis Offset");
    SetText("PatternLensAxisAdj", "Pattern/Lens Axis Adj");
    SetText("SizeOff1", "Size Offset1 (R)");
    SetText("SizeOff2", "Size Offset2 (Z)");
    SetText("PatternSizeOff", "Pattern Size Offset");
    SetText("LensSizeOff", "Lens Size Offset");
    SetText("RadiusCompSlopeF", "Radius Comp Slope (F)");
    SetText("RadiusCompSlopeP", "Radius Comp Slope (P)");
    SetText("MetalFrameRBias", "Metal Frame R Bias");
    SetText("MetalFrameZBias", "Metal Frame Z Bias");
    SetText("MetalFrameSpeed", "Metal Frame Speed");
    SetText("PlasticFrameRBias", "Plastic Frame R Bias");
    SetText("PlasticFrameZBias", "Plastic Frame Z Bias");
    SetText("PlasticFrameSpeed", "Plastic Frame Speed");
    SetText("TestMetal", "Test Metal Bias");
    SetText("TestPlastic", "Test Plastic Bias");
    SetText("MetalWrapFrameRBias", "Metal-Wrap Frame R Bias");
    SetText("MetalWrapFrameZBias", "Metal-Wrap Frame Z Bias");
    SetText("MetalWrapFrameSpeed", "Metal-Wrap Frame Speed");
    SetText("PlasticWrapFrameRBias", "Plastic-Wrap Frame R Bias");
    SetText("PlasticWrapFrameZBias", "Plastic-Wrap Frame Z Bias");
    SetText("PlasticWrapFrameSpeed", "Plastic-Wrap Frame Speed");
    SetText("TestMetalWrap", "Test Metal-Wrap Bias");
    SetText("TestPlasticWrap", "Test Plastic-Wrap Bias");
    SetText("PatternRBias", "Pattern R Bias");
    SetText("PatternZBias", "Pattern Z Bias");
    SetText("PatternSpeed", "Pattern Speed");
    SetText("RimlessRBias", "Rimless R Bias");
    SetText("RimlessZBias", "Rimless Z Bias");
    SetText("RimlessSpeed", "Rimless Speed");
    SetText("TestPattern", "Test Pattern Bias");
    SetText("TestRimless", "Test Rimless Bias");
    SetText("BevelRBias", "Bevel R Bias");
    SetText("BevelZBias", "Bevel Z Bias");
    SetText("BevelSpeed", "Bevel Speed");
    SetText("TestBevel", "Test Bevel Bias");
    SetText("KPValue", "Kp Value");
    SetText("RightMidSpeedOff", "Right Mid Speed Offset");
    SetText("RightFinalSpeedOff", "Right Final Speed Offset");
    SetText("LeftMidSpeedOff", "Left Mid Speed Offset");
    SetText("LeftFinalSpeedOff", "Left Final Speed Offset");
    SetText("MoveCarRightButton", "Move Right");
    SetText("MoveCarLeftButton", "Move Left");
    SetText("0.01mmDisplay", "0.01mm Display");
}

namespace {

// The limits match whole integer ranges: 0 to 255 is an unsigned 8-bit value, -128 to 127 a signed
// one, 0 to 65535 an unsigned 16-bit value and -32768 to 32767 a signed one. A limit wider than
// its record field would let through values the field cannot hold.
constexpr int kBiasMax = 255;
constexpr int kMovementMin = -128;
constexpr int kMovementMax = 127;
constexpr int kPositionMax = 65535;
constexpr int kAxisMin = -32768;
constexpr int kAxisMax = 32767;

} // namespace

// The language base is ready before the body runs, which matters because each Add helper fetches a
// label from it.
NMachineValues::NMachineValues()
    : NUtils::NWLanguage(TracerText::ClassOf<NMachineValues_Language>()), NUtils::NParamGroup("root")
{
    mLabel = "MachineValues";
    UnpackedSetupRecord& record = unpackedSetup;
    // Read as name, default, lowest, highest, field: this value starts at 816 and may go from 0 to
    // 65535.
    AddInt(mCalibration, "RFrameBevelPos", 816, 0, kPositionMax, &record.RFrameBevelPos);
    AddInt(mCalibration, "LFrameBevelPos", 816, 0, kPositionMax, &record.LFrameBevelPos);
    AddInt(mCalibration, "PatternBevelPos", 1800, 0, kPositionMax, &record.PatternBevelPos);
    AddInt(mCalibration, "LensBevelPos", 1600, 0, kPositionMax, &record.LensBevelPos);
    AddInt(mCalibration, "RimlessBevelPos", 1400, 0, kPositionMax, &record.RimlessBevelPos);
    AddInt(mCalibration, "RightEyeAxisOff", 0, kAxisMin, kAxisMax, &record.RightEyeAxisOff);
    AddInt(mCalibration, "LeftEyeAxisOff", 0, kAxisMin, kAxisMax, &record.LeftEyeAxisOff);
    AddInt(mCalibration, "PatternLensAxisAdj", 0, kAxisMin, kAxisMax, &record.PatternLensAxisAdj);
    // The full int range, so these two offsets have no narrower limit of their own.
    AddInt(mCalibration, "SizeOff1", 0, INT_MIN, INT_MAX, &record.SizeOff1);
    AddInt(mCalibration, "SizeOff2", 0, INT_MIN, INT_MAX, &record.SizeOff2);
    AddDouble("PatternSizeOff", 0.0, &record.PatternSizeOff, 0);
    AddDouble("LensSizeOff", 0.0, &record.LensSizeOff, 0);
    // The slopes ask for a precision of 6, while the size offsets above pass 0 and keep the
    // parameter's own setting.
    AddDouble("RadiusCompSlopeF", 0.0, &record.RadiusCompSlopeF, 6);
    AddDouble("RadiusCompSlopeP", 0.0, &record.RadiusCompSlopeP, 6);
    Add(&mCalibration);

    // These two calls add their groups to the root themselves, so the order there is calibration,
    // frame bias, pattern bias and movement.
    InitFrameBiasGroup();
    InitPatternBiasGroup();

    AddInt(mRLMovement, "KPValue", 12, kMovementMin, kMovementMax, &record.KPValue);
    AddInt(mRLMovement, "RightMidSpeedOff", 5, kMovementMin, kMovementMax, &record.RightMidSpeedOff);
    // The default is negative, which is why this group uses the signed range.
    AddInt(mRLMovement, "RightFinalSpeedOff", -13, kMovementMin, kMovementMax, &record.RightFinalSpeedOff);
    AddInt(mRLMovement, "LeftMidSpeedOff", 5, kMovementMin, kMovementMax, &record.LeftMidSpeedOff);
    AddInt(mRLMovement, "LeftFinalSpeedOff", -13, kMovementMin, kMovementMax, &record.LeftFinalSpeedOff);
    // Buttons carry an action name instead of a value and have no field in the record, so
    // RefreshFromCore does not touch them.
    AddButton(mRLMovement, "MoveCarRightButton", "CAL_MOVE_RIGHT");
    AddButton(mRLMovement, "MoveCarLeftButton", "CAL_MOVE_LEFT");
    Add(&mRLMovement);
}

NMachineValues::~NMachineValues() = default;

// Each of the four frame kinds has an R bias, a Z bias and a speed, and the test buttons follow
// the pair of kinds they belong to. The values share the range 0 to 255 whatever their default.
void NMachineValues::InitFrameBiasGroup()
{
    UnpackedSetupRecord& record = unpackedSetup;
    AddInt(mFrameBias, "MetalFrameRBias", 86, 0, kBiasMax, &record.MetalFrameRBias);
    AddInt(mFrameBias, "MetalFrameZBias", 106, 0, kBiasMax, &record.MetalFrameZBias);
    AddInt(mFrameBias, "MetalFrameSpeed", 100, 0, kBiasMax, &record.MetalFrameSpeed);
    AddInt(mFrameBias, "PlasticFrameRBias", 80, 0, kBiasMax, &record.PlasticFrameRBias);
    AddInt(mFrameBias, "PlasticFrameZBias", 96, 0, kBiasMax, &record.PlasticFrameZBias);
    AddInt(mFrameBias, "PlasticFrameSpeed", 100, 0, kBiasMax, &record.PlasticFrameSpeed);
    AddButton(mFrameBias, "TestMetal", "CAL_TEST_FRAME_METAL");
    AddButton(mFrameBias, "TestPlastic", "CAL_TEST_FRAME_PLASTIC");
    AddInt(mFrameBias, "MetalWrapFrameRBias", 48, 0, kBiasMax, &record.MetalWrapFrameRBias);
    AddInt(mFrameBias, "MetalWrapFrameZBias", 92, 0, kBiasMax, &record.MetalWrapFrameZBias);
    AddInt(mFrameBias, "MetalWrapFrameSpeed", 100, 0, kBiasMax, &record.MetalWrapFrameSpeed);
    AddInt(mFrameBias, "PlasticWrapFrameRBias", 80, 0, kBiasMax, &record.PlasticWrapFrameRBias);
    AddInt(mFrameBias, "PlasticWrapFrameZBias", 64, 0, kBiasMax, &record.PlasticWrapFrameZBias);
    AddInt(mFrameBias, "PlasticWrapFrameSpeed", 100, 0, kBiasMax, &record.PlasticWrapFrameSpeed);
    AddButton(mFrameBias, "TestMetalWrap", "CAL_TEST_FRAME_METAL_WRAP");
    AddButton(mFrameBias, "TestPlasticWrap", "CAL_TEST_FRAME_PLASTIC_WRAP");
    Add(&mFrameBias);
}

// Built like the frame bias group, with pattern, rimless and bevel as the three kinds.
void NMachineValues::InitPatternBiasGroup()
{
    UnpackedSetupRecord& record = unpackedSetup;
    AddInt(mPatternBias, "PatternRBias", 168, 0, kBiasMax, &record.PatternRBias);
    AddInt(mPatternBias, "PatternZBias", 68, 0, kBiasMax, &record.PatternZBias);
    AddInt(mPatternBias, "PatternSpeed", 80, 0, kBiasMax, &record.PatternSpeed);
    AddInt(mPatternBias, "RimlessRBias", 168, 0, kBiasMax, &record.RimlessRBias);
    AddInt(mPatternBias, "RimlessZBias", 48, 0, kBiasMax, &record.RimlessZBias);
    AddInt(mPatternBias, "RimlessSpeed", 80, 0, kBiasMax, &record.RimlessSpeed);
    AddButton(mPatternBias, "TestPattern", "CAL_TEST_PATTERN_PATTERN");
    AddButton(mPatternBias, "TestRimless", "CAL_TEST_PATTERN_RIMLESS");
    AddInt(mPatternBias, "BevelRBias", 168, 0, kBiasMax, &record.BevelRBias);
    AddInt(mPatternBias, "BevelZBias", 112, 0, kBiasMax, &record.BevelZBias);
    AddInt(mPatternBias, "BevelSpeed", 80, 0, kBiasMax, &record.BevelSpeed);
    AddButton(mPatternBias, "TestBevel", "CAL_TEST_PATTERN_BEVEL");
    Add(&mPatternBias);
}

// The field's type is a template parameter so that SetCPointer receives a correctly typed pointer.
// The body is visible in this file only, so a call from elsewhere with a new field type would not
// link.
template <typename Field>
NTracerIntParam* NMachineValues::AddInt(NUtils::NParamGroup& group, const char* name, int defaultValue, int min,
                                        int max, Field* field)
{
    auto param = std::make_unique<NTracerIntParam>();
    param->Init(defaultValue, min, max, name);
    param->SetUILabel(GetTranslatedText(name).ToString());
    // The parameter keeps the address, not a copy, so the record must stay in place as long as the
    // parameter is used.
    param->SetCPointer(field);
    group.Add(param.get());
    // The plain pointers are taken before the move; they stay valid when the vectors grow because
    // the parameter itself does not move.
    mTracerIntParams.push_back(param.get());
    mInts.push_back(std::move(param));
    // The local owner is empty after the move, so the result comes from the list.
    return mTracerIntParams.back();
}

// Unlike AddInt this takes no group: the value goes into the calibration group. The field is a
// float although the parameter works in double.
NTracerDoubleParam* NMachineValues::AddDouble(const char* name, double defaultValue, float* field, unsigned precision)
{
    auto param = std::make_unique<NTracerDoubleParam>();
    param->Init(defaultValue, INT_MIN, INT_MAX, name);
    param->SetUILabel(GetTranslatedText(name).ToString());
    param->SetCPointer(field);
    // Zero means "leave the precision alone", so a precision of 0 cannot be requested through this
    // method.
    if (precision != 0) {
        param->SetPrecision(precision);
    }
    mCalibration.Add(param.get());
    mTracerDoubleParams.push_back(param.get());
    mDoubles.push_back(std::move(param));
    return mTracerDoubleParams.back();
}

void NMachineValues::AddButton(NUtils::NParamGroup& group, const char* name, const char* action)
{
    auto button = std::make_unique<NUIButtonParam>();
    button->mName = name;
    button->SetUILabel(GetTranslatedText(name).ToString());
    // The action text is what tells the buttons apart, for example "CAL_MOVE_RIGHT" and
    // "CAL_MOVE_LEFT".
    button->SetActionValue(action);
    group.Add(button.get());
    mButtons.push_back(std::move(button));
}

void NMachineValues::RefreshFromCore()
{
    // The write-back of each value finds the core holding the same value and stores
    // nothing; a core value outside the limits shows as invalid.
    for (NTracerIntParam* value : mTracerIntParams) {
        // The first pointer that is set, in this order, decides how the record field is read, so
        // its width and sign are respected. A value with no pointer set keeps what it has.
        if (value->mU8 != nullptr) {
            value->SetValue(*value->mU8);
        } else if (value->mU16 != nullptr) {
            value->SetValue(*value->mU16);
        } else if (value->mS8 != nullptr) {
            value->SetValue(*value->mS8);
        } else if (value->mS16 != nullptr) {
            value->SetValue(*value->mS16);
        } else if (value->mS32 != nullptr) {
            value->SetValue(*value->mS32);
        }
    }
    for (NTracerDoubleParam* value : mTracerDoubleParams) {
        if (value->mFloat != nullptr) {
            // Widening a float to double is exact, and narrowing it again gives the same float.
            value->SetValue(static_cast<double>(*value->mFloat));
        } else if (value->mDouble != nullptr) {
            value->SetValue(*value->mDouble);
        }
    }
}

void NMachineValues::UpdateObserver(NObservable* source, void* hint)
{
    // The group's own handling comes first; the guard then checks the source of the change.
    NUtils::NParamGroup::UpdateObserver(source, hint);
    mGuard.Check(source);
}
