#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"

// The "BackSafetyBevelling" phase: the safety bevel on the back edge.
class NBackSafetyBevelMaterialSettings : public NPhaseSettings {
public:
    NBackSafetyBevelMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
};
