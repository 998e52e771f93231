#pragma once

#include "process/NPhaseSettings.h"
#include "process/NSpiralToolMaterialSettings.h"
#include "process/NMaterialGrooveWideningSettings.h"

// The "Grooving" phase: cutting a groove, possibly wider than the tool.
class NGrooveMaterialSettings : public NPhaseSettings {
public:
    NGrooveMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NSpiralToolMaterialSettings mSpiral;
    NMaterialGrooveWideningSettings mGrooveWidening;
};
