#pragma once

#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "process/NCommonMaterialSettingsBlock.h"

#include <string>

// One lens material of the material library with the values the processing machines
// use for it, and its three lens-type blocks.
class NMaterial {
public:
    // index: the material's position among the "Material" groups of its file.
    NMaterial(const std::string& name, unsigned index);
    NMaterial(const NMaterial&) = delete;
    NMaterial& operator=(const NMaterial&) = delete;
    virtual ~NMaterial() = default;

    NUtils::NParamGroup mGroup{"Material"};
    NUIStringParam mName;
    // The material whose defaults this one takes; a material naming itself is a default material.
    NStringParam mDefaultName;
    NUIIntParam mDcsLmattype;
    NUIBoolParam mActivatePolish;
    NUIBoolParam mActivateBackSafetyBevel;
    NUIBoolParam mActivateFrontSafetyBevel;
    NUIDoubleParam mRoughTriggerThick;
    NUIDoubleParam mPolishTriggerThick;
    NCommonMaterialSettingsBlock mRegular{"Regular", false, false};
    NCommonMaterialSettingsBlock mAR{"AR", false, true};
    NCommonMaterialSettingsBlock mThick{"Thick", true, false};
    NUtils::NParamGroup mLensType{"LensType"};
};
