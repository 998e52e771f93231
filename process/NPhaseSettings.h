#pragma once

#include "params/NStringParam.h"
#include "process/NMaterialSettings.h"

#include <memory>
#include <string>

// The settings block of one machining phase: the group "Phase", whose first entry
// "name" holds the phase type ("Roughing", "Finishing", ...). The process data
// library picks a phase's class by that name and makes its block with CreateNew.
class NPhaseSettings : public NMaterialSettings {
public:
    explicit NPhaseSettings(std::string typeName);
    ~NPhaseSettings() override = default;

    // A fresh block of the same class with every value at its default; nothing is
    // copied from this one.
    virtual std::unique_ptr<NPhaseSettings> CreateNew() const = 0;

    NStringParam mName;
};
