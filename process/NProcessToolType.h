#pragma once

#include "params/NDynamicSetupFile.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "process/NProcessMaterial.h"
#include "utils/NLogSource.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

// The machining data of one tool type, one process file: per material, its phases.
class NProcessToolType : public NUtils::NWLanguage {
public:
    NProcessToolType(std::string path, std::string defaultPath);
    NProcessToolType(const NProcessToolType&) = delete;
    NProcessToolType& operator=(const NProcessToolType&) = delete;
    ~NProcessToolType() override;

    // The first material of that name; throws MATERIAL_NOT_FOUND.
    NProcessMaterial* GetProcessMaterial(const std::string& name) const;
    // Materials and phases from the file's "ToolType" group. A material without
    // "name" ends the load; a phase that cannot be made ends only its material.
    void LoadMaterials(NDynamicSetupGroup* toolTypeGroup);
    // Bound to the dynamic setup system from here on.
    void Register();

    NStringParam mName;
    NStringParam mUid;
    NDynamicSetupFile mFile;
    NUtils::NParamGroup mGroup{"ToolType"};
    std::vector<std::unique_ptr<NProcessMaterial>> mMaterials;

private:
    NLogSource mLog{"ProcessDataLibrary"};
    bool mRegistered = false;
};
