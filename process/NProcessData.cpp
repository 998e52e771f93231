/*
 * Brings up the machine's stores in a fixed order and keeps them consistent. Load first fills gaps
 * in the process folder from the defaults, then reads materials and process data, which the tool
 * store refers to by pointer. Next come the settings naming the installed tools, the store's
 * assemblies and the rule that marks them installed, then the catalog, the chucks and the starter
 * assembly copied from the catalog. Last, materials naming another as their default take over its
 * defaults. A failed catalog load or starter copy is tolerated, while an exception from the other
 * steps leaves Load.
 */
#include "process/NProcessData.h"

#include "params/NSetupSystem.h"
#include "utils/NFolder.h"
#include "utils/NSystemTime.h"
#include "utils/NWException.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {

std::string FileNameOf(const std::string& path)
{
    // Only a forward slash separates: setup/a.xml gives a.xml, and a path without one comes back
    // whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> FilesOf(const std::string& path)
{
    NFolder folder(path);
    folder.ScanForFiles();
    return folder.GetFiles();
}

std::string UidOf(const NSystemTime& time)
{
    char text[32];
    // Fixed widths of 4, five times 2 and 3 digits give 17 characters, which fits the buffer and
    // makes text order follow time order.
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u%03u", static_cast<unsigned>(time.mYear),
                  static_cast<unsigned>(time.mMonth), static_cast<unsigned>(time.mDay),
                  static_cast<unsigned>(time.mHour), static_cast<unsigned>(time.mMinute),
                  static_cast<unsigned>(time.mSecond), static_cast<unsigned>(time.mMillisecond));
    return text;
}

// The first default material D (not M itself) that M names.
template <typename Material, typename List>
const Material* DefaultMaterialFor(const Material& m, const std::string& wanted, const List& materials)
{
    // A candidate counts only if it is its own default, so chains are not followed: if A names B
    // and B names C, A gets nothing from B. A material naming itself is skipped by address and
    // finds none, unless another bears the same name.
    for (const auto& candidate : materials) {
        const Material& d = *candidate;
        if (&d != &m && d.mDefaultName.GetValue() == d.mName.GetValue() && wanted == d.mName.GetValue()) {
            return &d;
        }
    }
    return nullptr;
}

// Makes each kept parameter's current value its default too, so these entries have the material's
// own values as defaults instead of the source material's.
void KeepOwnDefaults(const std::vector<NParam*>& kept)
{
    for (NParam* param : kept) {
        param->SetDefaultValueAsString(param->ToString());
    }
}

} // namespace

// Members are built in declaration order, whatever the order here: the folder strings come before
// the libraries that take them, and both libraries before the tool store that takes their
// addresses. Keep that order in the class.
NProcessData::NProcessData()
    : mMaterialLibrary("./setup/materials.xml", "./defaults/materials.xml"),
      mProcessDataLibrary(mProcessFolder, mProcessDefaultsFolder),
      mToolStore(&mProcessDataLibrary, &mMaterialLibrary, mToolStoreFolder, mToolCatalogFolder),
      mToolCatalog(mToolCatalogFolder), mChuckStore(mChuckFolder)
{
}

NProcessData::~NProcessData()
{
    // The setup system keeps the installed-tool settings by address: withdraw them
    // before the store that holds them goes.
    if (mInstalledToolsRegistered) {
        NSetupFile* file = NSetupSystem::GetFile(mInstalledToolsAddress.GetFileName());
        NSetupSystem::CleanUpGroup(file, NSetupSystem::GetGroup(file, &mInstalledToolsAddress),
                                   &mInstalledToolsAddress);
    }
}

void NProcessData::CheckHasBeenLoaded() const
{
    if (!mLoaded) {
        throw NUtils::NWException(std::string("No Process data loaded."));
    }
}

void NProcessData::Load()
{
    if (mLoaded) {
        throw NUtils::NWException(std::string("Process data already loaded."));
    }
    SyncProcessFiles();
    mMaterialLibrary.Load();
    mProcessDataLibrary.Load();
    RegisterInstalledTools();
    mToolStore.mLocations.push_back(std::make_unique<NToolStoreLocation>("MAIN_SPINDLE", false, 0));
    mToolStore.mLocations.push_back(std::make_unique<NToolStoreLocation>("DRILL", true, 1));
    mToolStore.SyncLocations();

    mToolStore.mListOfAssembly.Load();
    for (const auto& assembly : mToolStore.mListOfAssembly.mAssemblies) {
        // Attached before the rule sets the flags, so the store hears of those changes.
        assembly->mIsInstalled.AddObserver(&mToolStore);
    }
    std::cout << "NToolStore::mListOfAssembly has " << mToolStore.mListOfAssembly.mAssemblies.size() << std::endl;
    ApplyInstallationRule();
    for (const auto& assembly : mToolStore.mListOfAssembly.mAssemblies) {
        assembly->mFile.Save(false);
    }
    mToolStore.mLoaded = true;

    // A broken catalog is only reported. If it lacks the starter assembly as a result,
    // CreateFirstStoreAssembly throws and InitToolStoreFolder swallows that, so the start goes on.
    try {
        mToolCatalog.mListOfAssembly.Load();
    } catch (const NUtils::NWException& error) {
        std::printf("Unable to load tools:\n%s\n", error.ToString().c_str());
    } catch (...) {
        std::printf("Unable to load tools.\n");
    }
    mChuckStore.Load();
    InitToolStoreFolder();
    mLoaded = true;
    // Comes after all materials are loaded, since a material may name one that stands later in the
    // list.
    LoadNonDefaultMaterialDefaults();
    LoadNonDefaultProcessMaterialDefaults();
}

void NProcessData::RegisterInstalledTools()
{
    mToolStore.mMainSpindleUID.Init("?", "MainSpindleUID");
    mToolStore.mDrillUID.Init("?", "DrillUID");
    NSetupSystem::Add(&mInstalledToolsAddress, &mToolStore.mMainSpindleUID);
    NSetupSystem::Add(&mInstalledToolsAddress, &mToolStore.mDrillUID);
    // Set before loading, so the destructor withdraws the two settings even if the load throws.
    mInstalledToolsRegistered = true;
    NSetupSystem::Load(&mInstalledToolsAddress);
}

// The rule is decided from the settings as they were read: the reactions to the first
// flags changed must not change what the later assemblies are compared with.
void NProcessData::ApplyInstallationRule()
{
    const std::string mainSpindle = mToolStore.mMainSpindleUID.GetValue();
    const std::string drill = mToolStore.mDrillUID.GetValue();
    for (const auto& assembly : mToolStore.mListOfAssembly.mAssemblies) {
        const std::string uid = assembly->mUid.GetValue();
        // Matching either setting is enough. While both are still "?", an assembly with a uid made
        // by UidOf is marked not installed.
        assembly->mIsInstalled.SetValue(uid == mainSpindle || uid == drill);
        if (assembly->mIsInstalled.GetValue()) {
            // The place follows from the four-axes flag, not from which of the two settings
            // matched.
            assembly->SetLocation(mToolStore.LocationOfKind(assembly->mCanDoFourAxes.GetValue()));
        }
    }
}

void NProcessData::SyncProcessFiles()
{
    NFolder::CreateFolder(mProcessFolder);
    // Bare names, since the two folders are compared by file name only.
    std::vector<std::string> present;
    for (const std::string& path : FilesOf(mProcessFolder)) {
        present.push_back(FileNameOf(path));
    }
    for (const std::string& path : FilesOf(mProcessDefaultsFolder)) {
        const std::string name = FileNameOf(path);
        if (std::find(present.begin(), present.end(), name) != present.end()) {
            continue;
        }
        // Edited process data is never overwritten: the copy fails rather than replace.
        std::filesystem::copy_file(path, NFolder::AddSlash(mProcessFolder) + name,
                                   std::filesystem::copy_options::none);
    }
}

void NProcessData::InitToolStoreFolder()
{
    NFolder::CreateFolder(mToolStoreFolder);
    for (const std::string& path : FilesOf(mToolStoreFolder)) {
        if (path.find(".dump") != std::string::npos) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
    try {
        CreateFirstStoreAssembly();
    } catch (...) {
        // Without the catalog assembly the store simply starts without it.
    }
}

void NProcessData::CreateFirstStoreAssembly()
{
    for (const std::string& path : FilesOf(mToolStoreFolder)) {
        // A file whose path holds the id means the assembly was made earlier; counter files alone
        // do not count, so their assembly is made anew.
        if (path.find(".counters") == std::string::npos && path.find(FIRST_ASSEMBLY_ID) != std::string::npos) {
            return;
        }
    }
    const NToolAssembly* source = nullptr;
    int found = 0;
    for (const auto& candidate : mToolCatalog.mListOfAssembly.mAssemblies) {
        if (candidate->mId.GetValue() == FIRST_ASSEMBLY_ID) {
            source = candidate.get();
            ++found;
        }
    }
    // Exactly one match is required. Zero, as after a failed catalog load, and two or more both
    // end here before anything is created.
    if (found != 1) {
        throw std::runtime_error("Tool assembly doesn't exist or duplicates.");
    }
    const std::unique_ptr<NSystemTime> created = NSystemTime::GetCurrentTimes();
    const std::string uid = UidOf(*NSystemTime::GetCurrentTimes());
    const std::string id = source->mId.GetValue();
    // Named "<id> <uid>.xml", the file takes "<id>.xml" of the catalog as its defaults.
    auto assembly = std::make_unique<NToolAssembly>(NFolder::AddSlash(mToolStoreFolder) + id + " " + uid + ".xml",
                                                    &mProcessDataLibrary, &mMaterialLibrary, mToolCatalogFolder);
    // The reference stays usable after the pointer is moved into the list below, because the
    // assembly itself does not move.
    NToolAssembly& made = *assembly;
    made.mId.SetValue(id);
    made.mId.SetEnabled(false);
    made.mUid.SetValue(uid);
    made.mUid.SetEnabled(false);
    made.mName.SetValue(source->mName.GetValue());
    made.mName.SetEnabled(false);
    made.mDescription.SetValue("Created on " + created->ToString(false));
    made.mDescription.SetEnabled(false);
    made.mLength.SetValue(source->mLength.GetValue());
    made.mEditingImage.SetValue(source->mEditingImage.GetValue());
    made.mImage.SetValue(source->mImage.GetValue());
    made.mImage.SetEnabled(false);
    made.mCanDoFourAxes = source->mCanDoFourAxes;
    made.mCanDoFourAxes.SetEnabled(false);
    made.mLocationText.SetValue(source->mLocationText.GetValue());
    made.SetLocation(source->GetLocation());
    for (const auto& tool : source->mTools) {
        std::unique_ptr<NTool> copy = tool->CreateNew(tool->mName.GetValue());
        NTool* added = copy.get();
        made.AddTool(std::move(copy));
        added->mCounterID.SetValue(tool->mCounterID.GetValue());
    }
    for (const auto& measure : source->mMeasures) {
        made.mMeasures.push_back(
            std::make_unique<NToolAssemblyMeasure>(measure->mType.GetValue(), measure->mGroup.GetNumber()));
        NToolAssemblyMeasure& copy = *made.mMeasures.back();
        copy.mLabel = measure->mLabel;
        copy.mType.SetValue(measure->mType.GetValue());
        copy.mType.mDefault = measure->mType.mDefault;
        // Bounded by both lists: with 3 links here and 2 in the source, the third keeps what its
        // constructor gave it.
        for (size_t n = 0; n < copy.mLinks.size() && n < measure->mLinks.size(); ++n) {
            copy.mLinks[n]->mToolName.SetValue(measure->mLinks[n]->mToolName.GetValue());
            copy.mLinks[n]->mToolName.mDefault = measure->mLinks[n]->mToolName.mDefault;
            copy.mLinks[n]->mToolDimension.SetValue(measure->mLinks[n]->mToolDimension.GetValue());
            copy.mLinks[n]->mToolDimension.mDefault = measure->mLinks[n]->mToolDimension.mDefault;
        }
        made.mToolEditing.Add(&copy.mGroup);
        made.mFile.UpdateParamGroupStructure(false);
    }
    for (const auto& measure : made.mMeasures) {
        for (const auto& link : measure->mLinks) {
            made.ConnectMeasureLink(link.get());
        }
    }
    made.mFile.Save(true);
    made.Register();
    // Reached only if everything above succeeded, so a failure leaves the list as it was.
    mToolStore.mListOfAssembly.mAssemblies.push_back(std::move(assembly));
    // Observed like the loaded assemblies, so that installing it later keeps the store
    // consistent too.
    made.mLocationText.AddObserver(&mToolStore);
    made.mIsInstalled.AddObserver(&mToolStore);
}

void NProcessData::LoadNonDefaultMaterialDefaults()
{
    for (const auto& entry : mMaterialLibrary.mMaterials) {
        NMaterial& m = *entry;
        // Null for a material that is its own default or names none that qualifies; its defaults
        // then stay as loaded.
        const NMaterial* d = DefaultMaterialFor(m, m.mDefaultName.GetValue(), mMaterialLibrary.mMaterials);
        if (d == nullptr) {
            continue;
        }
        // Names and Lmat ids belong to the material itself, so they are passed as exceptions to
        // the copy.
        const std::vector<NParam*> kept = {&m.mName,          &m.mDefaultName,   &m.mDcsLmattype,
                                           &m.mRegular.mLmatId, &m.mAR.mLmatId, &m.mThick.mLmatId};
        m.mGroup.CopyDefaultsFromGroup(const_cast<NUtils::NParamGroup*>(&d->mGroup), kept);
        KeepOwnDefaults(kept);
    }
}

void NProcessData::LoadNonDefaultProcessMaterialDefaults()
{
    for (const auto& toolType : mProcessDataLibrary.mToolTypes) {
        for (const auto& entry : toolType->mMaterials) {
            NProcessMaterial& m = *entry;
            // Searched within the same tool type only, so equal names under different tool types
            // do not mix.
            const NProcessMaterial* d = DefaultMaterialFor(m, m.mDefaultName.GetValue(), toolType->mMaterials);
            if (d == nullptr) {
                continue;
            }
            const std::vector<NParam*> kept = {&m.mName, &m.mDefaultName};
            m.mGroup.CopyDefaultsFromGroup(const_cast<NUtils::NParamGroup*>(&d->mGroup), kept);
            KeepOwnDefaults(kept);
        }
    }
}
