#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"

// The "DryPolishing" phase: polishing the edge without coolant.
class NDryPolishMaterialSettings : public NPhaseSettings {
public:
    NDryPolishMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
};
