#pragma once

#include "params/NParamGroup.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"

#include <string>

// The values of one material for one kind of lens (regular, anti-reflective coated or
// thick): its DCS material id, chuck pressures and feed and speed percentages. The
// block is itself the group, named after the kind.
class NCommonMaterialSettingsBlock : public NUtils::NParamGroup {
public:
    NCommonMaterialSettingsBlock(std::string name, bool thick, bool antiReflective);
    ~NCommonMaterialSettingsBlock() override = default;

    const bool mThick;
    const bool mAntiReflective;
    // "dcs_lmatid", "AR_dcs_Lmatid" or "Thick_dcs_Lmatid" after the kind.
    NUIIntParam mLmatId;

    NUtils::NParamGroup mRoughing{"Roughing"};
    NUIDoubleParam mRoughChuckPressure;
    NUIDoubleParam mRoughFeedPct;
    NUIDoubleParam mRoughSpeedPct;

    NUtils::NParamGroup mFinishing{"Finishing"};
    NUIDoubleParam mFinishChuckPressure;

    NUtils::NParamGroup mPolishing{"Polishing"};
    NUIDoubleParam mPolishFeedPct;
    NUIDoubleParam mPolishSpeedPct;
};
