/*
 * Owns the trace counters, registers their counts with the setup system and finds a counter by
 * name.
 */
#include "machine/NGenericCounterList.h"

#include "machine/NGenericCounterList_Language.h"
#include "machine/NSetupWithdrawal.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"
#include "utils/NWException.h"

void NGenericCounterList_Language::DefineText()
{
    SetText("ERR_UNKNOWN_COUNTER", "Unable to access specified machine counter: %STRING_A%");
}

NGenericCounterList::NGenericCounterList() : NWLanguage(TracerText::ClassOf<NGenericCounterList_Language>()) {}

NGenericCounterList::~NGenericCounterList()
{
    // Once the setup system is shut down there is nothing left to withdraw from.
    if (NSetupSystem::IsShutDown()) {
        return;
    }
    WithdrawFromSetup(mAddress);
}

NGenericCounter* NGenericCounterList::AddCounter(const std::string& name)
{
    mCounters.push_back(std::make_unique<NGenericCounter>(name));
    NGenericCounter* counter = mCounters.back().get();
    // The setup system gets a pointer to the count; it stays valid as the vector grows, since each
    // counter has its own allocation.
    NSetupSystem::Add(&mAddress, &counter->mCount);
    return counter;
}

NGenericCounter* NGenericCounterList::GetCounter(const std::string& name) const
{
    for (const auto& counter : mCounters) {
        // Compares the name given at construction, so a later change of the shown value does not
        // matter.
        if (counter->mName.GetDefaultValue() == name) {
            return counter.get();
        }
    }
    NUtils::NWStringVar variables;
    variables.Set("STRING_A", name);
    throw NUtils::NWException(NUtils::NWStringID(GetClassID(), "ERR_UNKNOWN_COUNTER"), variables);
}
