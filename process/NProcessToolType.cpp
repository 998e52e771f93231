/*
 * Builds the materials and phases of one tool type from its setup file and ties their parameter
 * groups to that file. The constructor puts the tool type's group into mFile, LoadMaterials
 * extends it material by material, and Register adds the file to the setup system. The destructor
 * goes the opposite way: it unregisters, empties the file, then destroys the materials.
 */
#include "process/NProcessToolType.h"

#include "params/NDynamicSetupSystem.h"
#include "process/NProcessToolType_Language.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "utils/NWStringID.h"
#include "utils/NWStringVar.h"

namespace {

const NUtils::NWClassID& ToolTypeClass()
{
    static const NUtils::NWClassID id("NTool", "NProcessToolType");
    static const bool loaded = [] {
        NProcessToolType_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

} // namespace

NProcessToolType::NProcessToolType(std::string path, std::string defaultPath)
    : NUtils::NWLanguage(ToolTypeClass()), mFile(std::move(path), std::move(defaultPath))
{
    mName.Init("", "name");
    mUid.Init("", "uid");
    mGroup.Add(&mUid);
    mGroup.Add(&mName);
    mFile.Add(&mGroup);
}

NProcessToolType::~NProcessToolType()
{
    // Unregistering comes first, so the setup system is not left holding a file that is being
    // emptied.
    if (mRegistered) {
        NDynamicSetupSystem::Remove(&mFile);
    }
    // The file's items observe the parameters below: they go first.
    mFile.mGroups.clear();
    mFile.mData.clear();
    mMaterials.clear();
}

NProcessMaterial* NProcessToolType::GetProcessMaterial(const std::string& name) const
{
    // With duplicate names the earliest entry is found; a later one can be reached only through
    // mMaterials.
    for (const auto& material : mMaterials) {
        if (material->mName.GetValue() == name) {
            return material.get();
        }
    }
    throw NUtils::NWException(NUtils::NWStringID(&GetClassID(), "MATERIAL_NOT_FOUND"),
                              NUtils::NWStringVar("MATERIAL_NAME", name));
}

void NProcessToolType::LoadMaterials(NDynamicSetupGroup* toolTypeGroup)
{
    for (unsigned i = 0; i < toolTypeGroup->GetNbrOfGroup("Material"); ++i) {
        NDynamicSetupGroup* stored = toolTypeGroup->GetGroup("Material", i, false);
        // Read outside the try block, so an exception here leaves the method instead of being
        // logged as one faulty material.
        const std::string name = stored->GetData("name")->GetValue();
        // Declared before the try block so that the handler can log it. It counts from 0: if the
        // third phase has an unknown type, the log says phase 2.
        unsigned k = 0;
        try {
            // The material lives on the heap, so the address of its group stays valid when the
            // vector grows.
            mMaterials.push_back(std::make_unique<NProcessMaterial>(name));
            mGroup.Add(&mMaterials.back()->mGroup);
            mFile.UpdateParamGroupStructure(false);
            // A second material of the same name adds its phases to the first.
            NProcessMaterial* target = GetProcessMaterial(name);
            for (; k < stored->GetNbrOfGroup("Phase"); ++k) {
                const std::string phaseType = stored->GetGroup("Phase", k, false)->GetData("name")->GetValue();
                auto phase = std::make_unique<NProcessPhase>();
                // Runs before AddPhase, so an unknown type leaves no phase without a block in the
                // material.
                phase->CreateSettings(phaseType);
                target->AddPhase(std::move(phase));
            }
        } catch (const NUtils::NWException& error) {
            // The phases before the faulty one stay; the file's other materials load.
            NLog::Log(&mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_2,
                      "Material <%s> of <%s>: phase %u and the phases after it are skipped: %s", name.c_str(),
                      mFile.GetPath().c_str(), k, error.ToString().c_str());
        }
    }
}

void NProcessToolType::Register()
{
    NDynamicSetupSystem::Add(&mFile);
    mRegistered = true;
}
