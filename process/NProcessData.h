#pragma once

#include "params/NSetupAddress.h"
#include "process/NChuckStore.h"
#include "process/NMaterialLibrary.h"
#include "process/NProcessDataLibrary.h"
#include "process/NToolCatalog.h"
#include "process/NToolStore.h"

#include <string>

// The owner of the libraries of materials, process data, tools and chucks, and of the
// folders they live in. The machine object holds one and runs its load sequence once
// while it is built; afterwards the libraries stay loaded for the whole run.
class NProcessData {
public:
    NProcessData();
    NProcessData(const NProcessData&) = delete;
    NProcessData& operator=(const NProcessData&) = delete;
    virtual ~NProcessData();

    // The load sequence. Throws NWException when a library cannot be loaded; loaded then
    // stays false and the libraries keep what they had loaded.
    void Load();
    // Copies every default process file that the process folder lacks; never overwrites.
    void SyncProcessFiles();
    // Makes sure that the store holds an assembly made from the catalog assembly
    // "90825"; its failures end only this step, silently.
    void InitToolStoreFolder();
    // A material that names a default material takes that one's defaults.
    void LoadNonDefaultMaterialDefaults();
    void LoadNonDefaultProcessMaterialDefaults();
    // Throws "No Process data loaded." until the load sequence has run through.
    void CheckHasBeenLoaded() const;

    // The id of the catalog assembly that every store starts with.
    static constexpr const char* FIRST_ASSEMBLY_ID = "90825";

    std::string mToolStoreFolder = "./setup/toolstore/";
    std::string mToolCatalogFolder = "./defaults/toolCatalog/";
    std::string mProcessFolder = "./setup/process/";
    std::string mProcessDefaultsFolder = "./defaults/process/";
    std::string mChuckFolder = "./setup/ChuckStore/";
    NMaterialLibrary mMaterialLibrary;
    NProcessDataLibrary mProcessDataLibrary;
    NToolStore mToolStore;
    NToolCatalog mToolCatalog;
    NChuckStore mChuckStore;
    bool mLoaded = false;

private:
    void RegisterInstalledTools();
    void ApplyInstallationRule();
    void CreateFirstStoreAssembly();

    NSetupAddress mInstalledToolsAddress{"toolsInstalled.xml:/"};
    bool mInstalledToolsRegistered = false;
};
