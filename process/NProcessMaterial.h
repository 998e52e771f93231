#pragma once

#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "process/NProcessPhase.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

// One material of a process tool type: its phases in file order.
class NProcessMaterial : public NUtils::NWLanguage {
public:
    explicit NProcessMaterial(const std::string& name);
    NProcessMaterial(const NProcessMaterial&) = delete;
    NProcessMaterial& operator=(const NProcessMaterial&) = delete;
    ~NProcessMaterial() override;

    // The first phase whose block names that phase type; throws PHASE_NOT_FOUND.
    NProcessPhase* GetPhase(const std::string& phaseType) const;
    // Appends a phase and its block's group.
    void AddPhase(std::unique_ptr<NProcessPhase> phase);

    NUtils::NParamGroup mGroup{"Material"};
    NStringParam mName;
    NStringParam mDefaultName;
    std::vector<std::unique_ptr<NProcessPhase>> mPhases;
};
