#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"

// The "WetPolishing" phase: polishing the edge with coolant.
class NWetPolishMaterialSettings : public NPhaseSettings {
public:
    NWetPolishMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
};
