#pragma once

#include "machine/NPartCounter.h"
#include "params/NSetupAddress.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

// The machine counters ("software_start", "total_traces"), stored under
// "machine.counters.xml:/counters/".
class NMachineCounters : public NUtils::NWLanguage {
public:
    NMachineCounters();
    // Withdraws the counters from the setup system before they go.
    ~NMachineCounters() override;
    NMachineCounters(const NMachineCounters&) = delete;
    NMachineCounters& operator=(const NMachineCounters&) = delete;

    // Appends a counter and registers its three values with the setup system.
    NPartCounter* AddCounter(const std::string& name, bool hidden = false);
    // Exactly that name; throws ERR_UNKNOWN_COUNTER.
    NPartCounter* GetCounter(const std::string& name) const;
    const std::vector<std::unique_ptr<NPartCounter>>& GetCounters() const { return mCounters; }

    NSetupAddress mAddress{"machine.counters.xml:/counters/"};

private:
    std::vector<std::unique_ptr<NPartCounter>> mCounters;
};
