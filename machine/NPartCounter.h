#pragma once

#include "params/NParamGroup.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"

#include <string>

// One machine counter: a count measured against a lifetime, flagged from a fraction
// of it on. Stored in "machine.counters.xml" in a group named after the counter.
class NPartCounter {
public:
    NPartCounter(std::string name, bool hidden);
    virtual ~NPartCounter() = default;
    NPartCounter(const NPartCounter&) = delete;
    NPartCounter& operator=(const NPartCounter&) = delete;

    const std::string& GetName() const { return mName; }
    // One more, through the integer setter.
    void Increment();
    // The count has reached the warning point of its lifetime.
    bool IsDue() const;

    std::string mName;
    NUtils::NParamGroup mGroup;
    NUIIntParam mCounter;
    NUIIntParam mLife;
    NUIDoubleParam mWarning;
    bool mHidden;
};
