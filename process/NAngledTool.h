#pragma once

#include "params/NUIAngleParam.h"
#include "process/NTool.h"

// A cutter standing at an angle to the lens ("ANGLED").
class NAngledTool : public NTool {
public:
    explicit NAngledTool(const std::string& name);

    NToolProfile GetToolProfile() const override;
    std::unique_ptr<NTool> CreateNew(std::string name) const override;
    // The height of the cutting point: z - (length / 2) * sin(angle).
    double GetCuttingZ() const;

    NUIAngleParam mAngle;
};
