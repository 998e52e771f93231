/*
 * Builds the materials from the setup file and offers them as a choice list. Load makes one
 * material per stored group, ties the two together, saves the file and registers it with the setup
 * system. UpdateMaterialList then fills a list from the materials, so it has to come after Load.
 */
#include "process/NMaterialLibrary.h"

#include "params/NDynamicSetupSystem.h"
#include "params/NListParam.h"
#include "process/NMaterialLibrary_Language.h"
#include "utils/NLog.h"

namespace {

const NUtils::NWClassID& LibraryClass()
{
    static const NUtils::NWClassID id("NTool", "NMaterialLibrary");
    // A static initialiser runs once, so further libraries do not load the texts again.
    static const bool loaded = [] {
        NMaterialLibrary_Language table;
        table.LoadText();
        return true;
    }();
    (void)loaded;
    return id;
}

constexpr int UNKNOWN_MATERIAL_ID = -1;

} // namespace

NMaterialLibrary::NMaterialLibrary(std::string path, std::string defaultPath)
    : NUtils::NWLanguage(LibraryClass()), mFile(std::move(path), std::move(defaultPath))
{
}

NMaterialLibrary::~NMaterialLibrary()
{
    if (mRegistered) {
        NDynamicSetupSystem::Remove(&mFile);
    }
    // The file's items observe the materials' parameters: they go first.
    mFile.mGroups.clear();
    mFile.mData.clear();
    mMaterials.clear();
}

void NMaterialLibrary::Load()
{
    NLog::Log(&mLog, NLog::LOG_INIT, NLog::LOG_LEVEL_6, "Loading file.");
    mFile.Load();
    const unsigned count = mFile.GetNbrOfGroup("Material");
    for (unsigned i = 0; i < count; ++i) {
        NDynamicSetupGroup* stored = mFile.GetGroup("Material", i, false);
        const std::string name = stored->GetData("name")->GetValue();
        auto material = std::make_unique<NMaterial>(name, i);
        material->mDefaultName.SetValue(stored->GetData("Default_Name")->GetValue());
        // Reached after both names have been read, so a group that lacks one adds no half-built
        // material.
        mMaterials.push_back(std::move(material));
        // The material lives on the heap, so this pointer stays good while the vector grows. It
        // must be set before the structure is updated from it.
        stored->mParamGroup = &mMaterials.back()->mGroup;
        stored->UpdateParamGroupStructure(false);
    }
    // First start: only the defaults file was there, and its values are the values.
    if (mFile.mDefaultLoaded && !mFile.mFileLoaded) {
        for (const auto& material : mMaterials) {
            material->mGroup.ResetToDefault();
        }
    }
    mFile.Save(true);
    NDynamicSetupSystem::Add(&mFile);
    // Set last: if the load fails earlier, the destructor does not remove a file that was not
    // added.
    mRegistered = true;
}

void NMaterialLibrary::UpdateMaterialList(NListParam* list) const
{
    if (list == nullptr) {
        return;
    }
    // A filled list has one item more than there are materials: with three materials it holds 4,
    // and 4 >= 3 keeps it.
    if (list->GetItemCount() >= static_cast<int>(mMaterials.size())) {
        list->GoToID(UNKNOWN_MATERIAL_ID);
        return;
    }
    list->ClearItems();
    list->AddItem("?", "", UNKNOWN_MATERIAL_ID, false, nullptr);
    list->GoToID(UNKNOWN_MATERIAL_ID);
    for (const auto& material : mMaterials) {
        // The item carries a plain pointer to the material, which the library still owns and
        // frees.
        list->AddItem(material->mName.GetValue(), "", material->mDcsLmattype.GetValue(), true, material.get());
    }
}
