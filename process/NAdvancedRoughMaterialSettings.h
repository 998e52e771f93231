#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"
#include "process/NMaterialAdvancedRoughSettings.h"

// The "AdvancedRoughing" phase: roughing in clockwise and counter-clockwise passes.
class NAdvancedRoughMaterialSettings : public NPhaseSettings {
public:
    NAdvancedRoughMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
    NMaterialAdvancedRoughSettings mAdvancedRoughing;
};
