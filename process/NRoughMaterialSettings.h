#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"

// The "Roughing" phase: the first cut down to near the outline.
class NRoughMaterialSettings : public NPhaseSettings {
public:
    NRoughMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
};
