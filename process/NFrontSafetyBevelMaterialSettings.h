#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"

// The "FrontSafetyBevelling" phase: the safety bevel on the front edge.
class NFrontSafetyBevelMaterialSettings : public NPhaseSettings {
public:
    NFrontSafetyBevelMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
};
