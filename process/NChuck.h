#pragma once

#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"

// One chuck of the chuck store: the group "root" of its own setup file.
class NChuck : public NUtils::NParamGroup {
public:
    NChuck();
    ~NChuck() override = default;

    NUIStringParam mName;
    NUIIntParam mASize;
    NUIIntParam mBSize;
    NStringParam mImage;
    NUIIntParam mUid;
    NUIBoolParam mInstalled;
};
