#pragma once

#include "process/NDrillToolMaterialSettings.h"
#include "process/NPhaseSettings.h"

// The "Drilling" phase: holes and slots, with the drill tool block.
class NDrillMaterialSettings : public NPhaseSettings {
public:
    NDrillMaterialSettings();

    std::unique_ptr<NPhaseSettings> CreateNew() const override;

    NDrillToolMaterialSettings mDrillTool;
};
