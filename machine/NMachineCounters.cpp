/*
 * Creates the machine counters, registers their values with the setup system under one address per
 * counter, and finds them again by name. The setup system gets raw pointers into counters owned
 * here, so the destructor withdraws them before the list is destroyed. A failed lookup throws with
 * the text defined here.
 */
#include "machine/NMachineCounters.h"

#include "machine/NMachineCounters_Language.h"
#include "machine/NSetupWithdrawal.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"
#include "utils/NWException.h"

void NMachineCounters_Language::DefineText()
{
    SetText("ERR_UNKNOWN_COUNTER", "Unable to access specified machine counter: %STRING_A%");
}

NMachineCounters::NMachineCounters() : NWLanguage(TracerText::ClassOf<NMachineCounters_Language>()) {}

NMachineCounters::~NMachineCounters()
{
    if (NSetupSystem::IsShutDown()) {
        return;
    }
    WithdrawFromSetup(mAddress);
}

NPartCounter* NMachineCounters::AddCounter(const std::string& name, bool hidden)
{
    // The counter lives on the heap, so the pointers registered below stay valid when the vector
    // grows.
    mCounters.push_back(std::make_unique<NPartCounter>(name, hidden));
    NPartCounter* counter = mCounters.back().get();
    // For "total_traces" this gives "machine.counters.xml:/counters/total_traces/".
    NSetupAddress address(mAddress.GetText() + name + "/");
    for (NParam* param : {static_cast<NParam*>(&counter->mCounter), static_cast<NParam*>(&counter->mLife),
                          static_cast<NParam*>(&counter->mWarning)}) {
        NSetupSystem::Add(&address, param);
    }
    return counter;
}

NPartCounter* NMachineCounters::GetCounter(const std::string& name) const
{
    for (const auto& counter : mCounters) {
        if (counter->GetName() == name) {
            return counter.get();
        }
    }
    NUtils::NWStringVar variables;
    variables.Set("STRING_A", name);
    throw NUtils::NWException(NUtils::NWStringID(GetClassID(), "ERR_UNKNOWN_COUNTER"), variables);
}
