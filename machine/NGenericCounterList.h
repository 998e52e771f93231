#pragma once

#include "machine/NGenericCounter.h"
#include "params/NSetupAddress.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

// The trace counters, one per kind of object traced, their counts stored under
// "generic.counters.xml:/counters/".
class NGenericCounterList : public NUtils::NWLanguage {
public:
    NGenericCounterList();
    // Withdraws the counts from the setup system before they go.
    ~NGenericCounterList() override;
    NGenericCounterList(const NGenericCounterList&) = delete;
    NGenericCounterList& operator=(const NGenericCounterList&) = delete;

    NGenericCounter* AddCounter(const std::string& name);
    // Exactly that name; throws ERR_UNKNOWN_COUNTER.
    NGenericCounter* GetCounter(const std::string& name) const;
    const std::vector<std::unique_ptr<NGenericCounter>>& GetCounters() const { return mCounters; }

    NSetupAddress mAddress{"generic.counters.xml:/counters/"};

private:
    std::vector<std::unique_ptr<NGenericCounter>> mCounters;
};
