#pragma once

#include "process/NPhaseSettings.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

// One machining phase of a process material, with its settings block.
class NProcessPhase : public NUtils::NWLanguage {
public:
    NProcessPhase();
    NProcessPhase(const NProcessPhase&) = delete;
    NProcessPhase& operator=(const NProcessPhase&) = delete;
    ~NProcessPhase() override = default;

    // Makes the block of the phase type named in a process file; throws
    // PHASE_TYPE_DOESNT_EXIST for a type that no phase class has.
    void CreateSettings(const std::string& phaseType);

    // One prototype per phase class, built on first use and never changed.
    static const std::vector<std::unique_ptr<NPhaseSettings>>& GetPhaseSettingsFactory();

    std::unique_ptr<NPhaseSettings> mSettings;
};
