#include "process/NToolStore.h"

#include "params/NListParam.h"
#include "process/NProcessToolType.h"
#include "process/NToolStore_Language.h"
#include "utils/NWException.h"

#include <iostream>

namespace {

const NUtils::NWClassID& StoreClass()
{
    static const NUtils::NWClassID id("NTool", "NToolStore");
    static const bool loaded = [] {
        NToolStore_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

} // namespace

NToolStore::NToolStore(NProcessDataLibrary* processData, NMaterialLibrary* materials, std::string folder,
                       std::string defaultsFolder)
    : NUtils::NWLanguage(StoreClass()),
      mListOfAssembly(&mLog, std::move(folder), processData, materials, std::move(defaultsFolder))
{
    mMainSpindleUID.mName = "MainSpindleUID";
    mDrillUID.mName = "DrillUID";
}

NToolStore::~NToolStore()
{
    // Only the observation ends: the installed flags are stored, and a teardown must
    // not write them as cleared.
    for (const auto& assembly : mListOfAssembly.mAssemblies) {
        assembly->mIsInstalled.RemoveObserver(this);
        assembly->mLocationText.RemoveObserver(this);
    }
}

NToolStoreLocation* NToolStore::LocationOfKind(bool canDoFourAxes) const
{
    const size_t index = canDoFourAxes ? DRILL : MAIN_SPINDLE;
    return index < mLocations.size() ? mLocations[index].get() : nullptr;
}

void NToolStore::SyncLocations()
{
    if (mLocations.size() > MAIN_SPINDLE) {
        mLocations[MAIN_SPINDLE]->SetToolUID(mMainSpindleUID.GetValue());
    }
    if (mLocations.size() > DRILL) {
        mLocations[DRILL]->SetToolUID(mDrillUID.GetValue());
    }
}

NToolAssembly* NToolStore::AssemblyOfInstalledFlag(const NObservable* source) const
{
    for (const auto& assembly : mListOfAssembly.mAssemblies) {
        if (source == &assembly->mIsInstalled) {
            return assembly.get();
        }
    }
    return nullptr;
}

// Computes the whole outcome for the kind at once: the assembly that became installed
// is the only installed one of its kind, holds the kind's location and is named by
// the kind's setting; one that became not installed holds no location and is no
// longer named. The flags cleared on the way report back, and are ignored then.
void NToolStore::ApplyInstallation(NToolAssembly& assembly)
{
    const bool fourAxes = assembly.mCanDoFourAxes.GetValue();
    const bool installed = assembly.mIsInstalled.GetValue();
    NStringParam& setting = UidSettingOfKind(fourAxes);
    assembly.SetLocation(installed ? LocationOfKind(fourAxes) : nullptr);
    if (installed) {
        setting.SetValue(assembly.mUid.GetValue());
    } else if (setting.GetValue() == assembly.mUid.GetValue()) {
        setting.SetValue("");
    }
    std::cout << "Tool assembly changed location" << std::endl;
    if (!installed) {
        return;
    }
    for (const auto& other : mListOfAssembly.mAssemblies) {
        if (other.get() == &assembly || other->mCanDoFourAxes.GetValue() != fourAxes) {
            continue;
        }
        std::cout << "Moving tool " << other->mUid.GetValue() << " to not installed" << std::endl;
        other->mIsInstalled.SetValue(false);
        other->SetLocation(nullptr);
    }
}

void NToolStore::AnnounceChange()
{
    // Every observer is told, whether or not a change was raised before.
    mHint = nullptr;
    mChanged = true;
    NotifyObservers(this, nullptr);
}

void NToolStore::UpdateObserver(NObservable* source, void* /*hint*/)
{
    NToolAssembly* assembly = AssemblyOfInstalledFlag(source);
    if (assembly != nullptr && !mReacting) {
        mReacting = true;
        try {
            ApplyInstallation(*assembly);
        } catch (...) {
            mReacting = false;
            throw;
        }
        mReacting = false;
    } else {
        std::cout << "Tool assembly changed location" << std::endl;
    }
    SyncLocations();
    AnnounceChange();
}

void NToolStore::GetListOfTool(NListParam* list, const std::string& material, const std::string& phase,
                               bool flatEdge, bool bevelRule) const
{
    if (list == nullptr) {
        return;
    }
    for (const auto& assembly : mListOfAssembly.mAssemblies) {
        for (const auto& tool : assembly->mTools) {
            const NProcessToolType* toolType = tool->mToolProcessData.mToolType;
            if (toolType == nullptr) {
                continue;
            }
            try {
                toolType->GetProcessMaterial(material)->GetPhase(phase);
            } catch (const NUtils::NWException&) {
                continue;
            }
            bool selectable = tool->HasLocation();
            if (bevelRule) {
                const bool bevel = tool->mGeometry.GetValue() == "BEVEL";
                selectable = selectable && (bevel ? !flatEdge : flatEdge);
            }
            list->AddItem(tool->mName.GetValue(), "", tool->mUid.GetValue(), selectable, tool.get());
        }
    }
}
