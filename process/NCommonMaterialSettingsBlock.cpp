#include "process/NCommonMaterialSettingsBlock.h"

#include "process/NMaterialSettings.h"

NCommonMaterialSettingsBlock::NCommonMaterialSettingsBlock(std::string name, bool thick, bool antiReflective)
    : NUtils::NParamGroup(std::move(name)), mThick(thick), mAntiReflective(antiReflective)
{
    // A thick coated lens is machined as a thick one.
    if (thick) {
        NMaterialSettings::InitInt(mLmatId, 0, 0, 32767, "Thick_dcs_Lmatid", "Thick LMATID");
    } else if (antiReflective) {
        NMaterialSettings::InitInt(mLmatId, 0, 0, 32767, "AR_dcs_Lmatid", "AR LMATID");
    } else {
        NMaterialSettings::InitInt(mLmatId, 0, 0, 32767, "dcs_lmatid", "LMATID");
    }
    using M = NMaterialSettings;
    // The percentages start below their minimum: a material that no file gives a value
    // holds an invalid setting rather than a made-up one.
    M::InitDouble(mRoughChuckPressure, 0.1, 0.1, 200, "RoughChuckPressure", M::UNIT_LBS, "Rough Chuck lbs");
    M::InitDouble(mRoughFeedPct, 0, 20, 100, "RoughFeedPct", M::UNIT_PERCENT, "Rough Feed %");
    M::InitDouble(mRoughSpeedPct, 0, 20, 100, "RoughSpeedPct", M::UNIT_PERCENT, "Rough Speed %");
    M::InitDouble(mFinishChuckPressure, 0.1, 0.1, 200, "FinishChuckPressure", M::UNIT_LBS, "Finish Chuck lbs");
    M::InitDouble(mPolishFeedPct, 0, 20, 100, "PolishFeedPct", M::UNIT_PERCENT, "Polish Feed %");
    M::InitDouble(mPolishSpeedPct, 0, 20, 100, "PolishSpeedPct", M::UNIT_PERCENT, "Polish Speed %");

    mRoughing.Add(&mRoughChuckPressure);
    mRoughing.Add(&mRoughFeedPct);
    mRoughing.Add(&mRoughSpeedPct);
    mFinishing.Add(&mFinishChuckPressure);
    mPolishing.Add(&mPolishFeedPct);
    mPolishing.Add(&mPolishSpeedPct);

    Add(&mLmatId);
    Add(&mRoughing);
    Add(&mFinishing);
    Add(&mPolishing);
}
