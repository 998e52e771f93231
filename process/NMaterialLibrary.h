#pragma once

#include "params/NDynamicSetupFile.h"
#include "process/NMaterial.h"
#include "utils/NLogSource.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

class NListParam;

// The lens materials the instrument knows, read once from one dynamic setup file with
// its defaults file, and kept in step with it from then on.
class NMaterialLibrary : public NUtils::NWLanguage {
public:
    NMaterialLibrary(std::string path = "./setup/materials.xml", std::string defaultPath = "./defaults/materials.xml");
    NMaterialLibrary(const NMaterialLibrary&) = delete;
    NMaterialLibrary& operator=(const NMaterialLibrary&) = delete;
    ~NMaterialLibrary() override;

    // One material per "Material" group of the file; a group without "name" or
    // "Default_Name" ends the load with the materials before it kept.
    void Load();
    // "?" (id -1, not valid) and one item per material, id its DCS material type; a list
    // that already holds that many items is only put back on "?".
    void UpdateMaterialList(NListParam* list) const;

    const std::vector<std::unique_ptr<NMaterial>>& GetMaterials() const { return mMaterials; }
    NDynamicSetupFile& GetFile() { return mFile; }

    std::vector<std::unique_ptr<NMaterial>> mMaterials;
    NDynamicSetupFile mFile;
    NLogSource mLog{"Material Library"};

private:
    bool mRegistered = false;
};
