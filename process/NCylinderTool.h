/*
 * Declares a tool that works out its outline anew from its values at each call.
 */
#pragma once

#include "process/NTool.h"

// A flat cylindrical wheel ("CYLINDER").
class NCylinderTool : public NTool {
public:
    explicit NCylinderTool(const std::string& name);

    NToolProfile GetToolProfile() const override;
    std::unique_ptr<NTool> CreateNew(std::string name) const override;
};
