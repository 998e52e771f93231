#pragma once

#include "process/NToolStoreListOfAssembly.h"
#include "utils/NLogSource.h"
#include "utils/NWLanguage.h"

#include <string>

// The reference assemblies delivered with the software; their tools have no machining
// data, and store assemblies take their defaults from them.
class NToolCatalog : public NUtils::NWLanguage {
public:
    explicit NToolCatalog(std::string folder = "./defaults/toolCatalog/");
    NToolCatalog(const NToolCatalog&) = delete;
    NToolCatalog& operator=(const NToolCatalog&) = delete;
    ~NToolCatalog() override = default;

    NLogSource mLog{"ToolCatalog"};
    NToolStoreListOfAssembly mListOfAssembly;
};
