#pragma once

#include "process/NProcessToolType.h"
#include "utils/NLogSource.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

// The machining data per tool type: one process file per tool type in the process
// folder, each with the file of the same name in the defaults folder as its defaults.
class NProcessDataLibrary : public NUtils::NWLanguage {
public:
    NProcessDataLibrary(std::string processFolder = "./setup/process/",
                        std::string defaultsFolder = "./defaults/process/");
    NProcessDataLibrary(const NProcessDataLibrary&) = delete;
    NProcessDataLibrary& operator=(const NProcessDataLibrary&) = delete;
    ~NProcessDataLibrary() override = default;

    // One tool type per accepted file of the process folder, in listing order.
    void Load();
    // The first tool type whose "uid" is the text; throws TOOL_TYPE_DOESNT_EXIST.
    NProcessToolType* GetToolType(const std::string& uid) const;

    // Accepted: the first ".xml" ends the path and the path holds no "- Copy".
    static bool IsLibraryFileName(const std::string& path);

    std::string mProcessFolder;
    std::string mDefaultsFolder;
    std::vector<std::unique_ptr<NProcessToolType>> mToolTypes;
    NLogSource mLog{"ProcessDataLibrary"};
    bool mLoaded = false;
};
