#pragma once

#include "machine/NMaterialCounter.h"
#include "params/NDynamicSetupFile.h"
#include "params/NParamGroup.h"

#include <memory>
#include <string>
#include <vector>

// One counter per lens material, stored in the dynamic setup file
// "./setup/materials.counters.xml" as the groups "counters" of "materialCounters".
class NMaterialCounterList {
public:
    NMaterialCounterList();
    // Withdraws the file from the dynamic setup system before it goes.
    virtual ~NMaterialCounterList();
    NMaterialCounterList(const NMaterialCounterList&) = delete;
    NMaterialCounterList& operator=(const NMaterialCounterList&) = delete;

    // The counter whose "Name" is exactly name, created on first use. A new counter
    // takes over what the file holds for that material; one named "?" is never
    // stored.
    NMaterialCounter* GetMaterialCounter(const std::string& name);
    // Reads the file and makes a counter for every material it holds, in file order.
    void LoadFromFile();
    // Writes the file now and lets the dynamic setup system save it on every change.
    void StartSaving();
    bool Save();

    const std::vector<std::unique_ptr<NMaterialCounter>>& GetCounters() const { return mCounters; }

    static const char* const mPath;

private:
    // First, so that the file's items, which observe the counters' values, go first.
    std::vector<std::unique_ptr<NMaterialCounter>> mCounters;
    NUtils::NParamGroup mGroup{"materialCounters"};
    NDynamicSetupFile mFile{mPath, ""};
    bool mRegistered = false;
};
