#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"

// The "Finishing" phase: the cut to the final edge.
class NFinishMaterialSettings : public NPhaseSettings {
public:
    NFinishMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
};
