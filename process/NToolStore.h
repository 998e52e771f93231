#pragma once

#include "params/NStringParam.h"
#include "process/NToolStoreListOfAssembly.h"
#include "process/NToolStoreLocation.h"
#include "utils/NLogSource.h"
#include "utils/NObservable.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

class NListParam;
class NMaterialLibrary;
class NProcessDataLibrary;

// The tool assemblies at the machine and the two locations at which one can be
// installed: "MAIN_SPINDLE" for the assemblies that cannot do four axes, "DRILL" for
// those that can. It keeps at most one installed assembly per kind, names it in the
// kind's UID setting ("MainSpindleUID", "DrillUID") and lists, per material and
// phase, the tools that can machine it.
class NToolStore : public NObserver, public NObservable, public NUtils::NWLanguage {
public:
    enum LOCATION { MAIN_SPINDLE = 0, DRILL = 1 };

    NToolStore(NProcessDataLibrary* processData, NMaterialLibrary* materials,
               std::string folder = "./setup/toolstore/", std::string defaultsFolder = "./defaults/toolCatalog/");
    NToolStore(const NToolStore&) = delete;
    NToolStore& operator=(const NToolStore&) = delete;
    ~NToolStore() override;

    // The reaction to a change of a store assembly's installed flag.
    void UpdateObserver(NObservable* source, void* hint) override;
    // Appends one item per tool whose process data has the phase for the material;
    // neither empties the list nor gives it a first item.
    void GetListOfTool(NListParam* list, const std::string& material, const std::string& phase, bool flatEdge,
                       bool bevelRule) const;

    // The location an assembly of this kind takes; null before the locations exist.
    NToolStoreLocation* LocationOfKind(bool canDoFourAxes) const;
    NStringParam& UidSettingOfKind(bool canDoFourAxes) { return canDoFourAxes ? mDrillUID : mMainSpindleUID; }
    // Locations 0 and 1 take the two UID settings.
    void SyncLocations();

    NLogSource mLog{"ToolStore"};
    bool mLoaded = false;
    NToolStoreListOfAssembly mListOfAssembly;
    NStringParam mMainSpindleUID;
    NStringParam mDrillUID;
    std::vector<std::unique_ptr<NToolStoreLocation>> mLocations;

private:
    NToolAssembly* AssemblyOfInstalledFlag(const NObservable* source) const;
    void ApplyInstallation(NToolAssembly& assembly);
    void AnnounceChange();

    // Set while a reaction runs: the flags it changes report back to the store, and a
    // nested reaction would undo what the outer one has just done.
    bool mReacting = false;
};
