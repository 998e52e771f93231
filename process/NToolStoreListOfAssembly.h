#pragma once

#include "process/NToolAssembly.h"
#include "utils/NLogSource.h"

#include <memory>
#include <string>
#include <vector>

class NMaterialLibrary;
class NProcessDataLibrary;

// The assemblies of one folder, one per accepted ".xml" file, owned.
class NToolStoreListOfAssembly {
public:
    NToolStoreListOfAssembly(NLogSource* log, std::string folder, NProcessDataLibrary* processData,
                             NMaterialLibrary* materials, std::string defaultsFolder);
    NToolStoreListOfAssembly(const NToolStoreListOfAssembly&) = delete;
    NToolStoreListOfAssembly& operator=(const NToolStoreListOfAssembly&) = delete;
    virtual ~NToolStoreListOfAssembly() = default;

    // Appends one assembly per accepted file, in listing order. A file that cannot be
    // read is logged and kept aside as ".bad"; with a default file the assembly is made
    // again from the defaults alone, without one it is left out. The other files load.
    void Load();

    // Copies, counters files and names whose first ".xml" does not end them are
    // refused; the reason as the log gives it, empty for an accepted name.
    static std::string RejectionOf(const std::string& path);

    std::string mFolder;
    std::string mDefaultsFolder;
    std::vector<std::unique_ptr<NToolAssembly>> mAssemblies;
    NLogSource* mLog;
    NProcessDataLibrary* mProcessData;
    NMaterialLibrary* mMaterials;

private:
    void ReadOrReplace(const std::string& path);
};
