#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"
#include "process/NMaterialSegmentedShelfSettings.h"

// The "Shelving" phase: cutting a shelf, with the skim cut's Z take-off.
class NShelfMaterialSettings : public NPhaseSettings {
public:
    NShelfMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
    NMaterialSegmentedShelfSettings mSegmentedShelf;
};
