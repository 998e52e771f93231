/*
 * Keeps the counters in memory and mirrors them in the setup file's tree. LoadFromFile reads the
 * tree and sends each name through GetMaterialCounter, which finds or creates the counter and ties
 * its group to the file. StartSaving then writes once and registers the file. Work on the tree
 * here is done under the dynamic setup lock.
 */
#include "machine/NMaterialCounterList.h"

#include "params/NDynamicSetupSystem.h"
#include "utils/NStreamLock.h"
#include "utils/NWException.h"

const char* const NMaterialCounterList::mPath = "./setup/materials.counters.xml";

NMaterialCounterList::NMaterialCounterList()
{
    mFile.Add(&mGroup);
}

NMaterialCounterList::~NMaterialCounterList()
{
    // The system was given the address of a member, so it must let go of it before the member
    // dies.
    if (mRegistered) {
        NDynamicSetupSystem::Remove(&mFile);
    }
}

NMaterialCounter* NMaterialCounterList::GetMaterialCounter(const std::string& name)
{
    for (const auto& counter : mCounters) {
        if (counter->mName.GetValue() == name) {
            return counter.get();
        }
    }
    mCounters.push_back(std::make_unique<NMaterialCounter>(name));
    NMaterialCounter* counter = mCounters.back().get();
    // The "?" counter still sits in mCounters, so later calls return the same object; only its
    // group stays out of the file.
    if (name != "?") {
        // The saving thread must never see the tree half changed.
        const NUtils::NStreamLock hold(NDynamicSetupSystem::GetSetup()->GetLock());
        mGroup.Add(&counter->mGroup);
        mFile.UpdateParamGroupStructure(false);
    }
    return counter;
}

void NMaterialCounterList::LoadFromFile()
{
    mFile.Load();
    std::vector<std::string> names;
    {
        // The names are copied out first, because GetMaterialCounter changes the very tree walked
        // here. The block ends the lock before those calls, which take it themselves.
        const NUtils::NStreamLock hold(NDynamicSetupSystem::GetSetup()->GetLock());
        NDynamicSetupGroup* group = mFile.GetGroup("materialCounters", 0, true);
        const unsigned count = group->GetNbrOfGroup("counters");
        for (unsigned i = 0; i < count; ++i) {
            const NDynamicSetupData* name = group->GetGroup("counters", i, false)->FindData("Name");
            names.push_back(name != nullptr ? name->GetValue() : std::string());
        }
    }
    for (const std::string& name : names) {
        GetMaterialCounter(name);
    }
}

bool NMaterialCounterList::Save()
{
    const NUtils::NStreamLock hold(NDynamicSetupSystem::GetSetup()->GetLock());
    return mFile.Save(false);
}

void NMaterialCounterList::StartSaving()
{
    Save();
    // A repeated call writes the file again but registers it only once.
    if (!mRegistered) {
        NDynamicSetupSystem::Add(&mFile);
        mRegistered = true;
    }
}
