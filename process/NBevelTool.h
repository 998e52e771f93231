#pragma once

#include "params/NUIAngleParam.h"
#include "process/NTool.h"

// A wheel with a V-shaped bevel groove ("BEVEL").
class NBevelTool : public NTool {
public:
    explicit NBevelTool(const std::string& name);

    NToolProfile GetToolProfile() const override;
    std::unique_ptr<NTool> CreateNew(std::string name) const override;

    // The opening of the groove.
    NUIAngleParam mAngle;
    NUIDoubleParam mRimlessRadius;
    NUIDoubleParam mFrontRimless;
};
