/*
 * Binds a tool assembly to its setup file and builds its tools and measures from the stored
 * groups. The constructor lays out the parameters in mFile and fills the geometry factory.
 * ReadFile loads the file, creates tools from the prototypes, then adds the measures and connects
 * their links; tools must come first, because a link finds its tool by name in mTools. Later,
 * SetLocation passes a location on to the tools, and UpdateObserver carries the installed flag to
 * them.
 */
#include "process/NToolAssembly.h"

#include "params/NDynamicSetupSystem.h"
#include "process/NAngledTool.h"
#include "process/NBevelTool.h"
#include "process/NCylinderTool.h"
#include "process/NProcessDataLibrary.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

namespace {

const NLogSource gLog("ToolAssembly");

} // namespace

// With "store/T12 left.xml" and "defaults/", the slash is at 5 and the blank at 9, so three
// characters from 6 give "defaults/T12.xml". The search for the blank starts at the slash, so
// blanks in folder names do not count. The folder is joined as it stands and needs its own closing
// "/".
std::string NToolAssembly::DefaultFileFor(const std::string& fileName, const std::string& defaultsFolder)
{
    const size_t slash = fileName.find_last_of('/');
    if (slash == std::string::npos) {
        return "";
    }
    const size_t blank = fileName.find(' ', slash);
    if (blank == std::string::npos) {
        return "";
    }
    return defaultsFolder + fileName.substr(slash + 1, blank - slash - 1) + ".xml";
}

// The class declares mFile before mDefaultsFolder, so DefaultFileFor reads defaultsFolder before
// it is moved from. Swapping the two members would break this.
NToolAssembly::NToolAssembly(std::string fileName, NProcessDataLibrary* processData, NMaterialLibrary* materials,
                             std::string defaultsFolder)
    : mFile(fileName, DefaultFileFor(fileName, defaultsFolder)), mDefaultsFolder(std::move(defaultsFolder)),
      mProcessData(processData), mMaterials(materials)
{
    mEditingImage.Init("", "image");
    mId.Init("", "id");
    mUid.Init("", "uid");
    mName.Init("", "name");
    mDescription.Init("", "description");
    mLength.Init(20, 0, 120, "length");
    mImage.Init("", "image");
    mCanDoFourAxes.Init(false, "CanDoFourAxes");
    mLocationText.Init("", "Location");
    mIsInstalled.Init(false, "IsInstalled");
    mLocationText.SetUILabel("Location");
    mIsInstalled.SetUILabel("Is Installed");

    for (NParam* param : {static_cast<NParam*>(&mId), static_cast<NParam*>(&mUid), static_cast<NParam*>(&mName),
                          static_cast<NParam*>(&mDescription), static_cast<NParam*>(&mImage),
                          static_cast<NParam*>(&mLength)}) {
        mFile.AddParam(param);
    }
    mFile.Add(&mToolAssemblyGroup);
    mToolEditing.Add(&mEditingImage);
    mFile.Add(&mToolEditing);
    for (NParam* param : {static_cast<NParam*>(&mIsInstalled), static_cast<NParam*>(&mLocationText),
                          static_cast<NParam*>(&mCanDoFourAxes)}) {
        mFile.AddParam(param);
    }
    mIsInstalled.AddObserver(this);
    mLocationText.AddObserver(this);

    // Prototypes stay outside mTools, so links and locations never reach them. Their name is a
    // filler: CreateNew gets the real one from the file.
    AddToolGeometryToFactory(std::make_unique<NCylinderTool>("TOOL_FACTORY"));
    AddToolGeometryToFactory(std::make_unique<NBevelTool>("TOOL_FACTORY"));
    AddToolGeometryToFactory(std::make_unique<NAngledTool>("TOOL_FACTORY"));
}

NToolAssembly::~NToolAssembly()
{
    // The dynamic setup thread saves registered files, so the file has to leave the system before
    // its contents are cleared.
    if (mRegistered) {
        NDynamicSetupSystem::Remove(&mFile);
    }
    // The file's items observe the parameters of the tools and measures.
    mFile.mGroups.clear();
    mFile.mData.clear();
    mIsInstalled.RemoveObserver(this);
    mLocationText.RemoveObserver(this);
    // The measures' links observe tool dimensions: they go before the tools.
    mMeasures.clear();
    mGeometryFactory.clear();
    mTools.clear();
}

void NToolAssembly::AddToolGeometryToFactory(std::unique_ptr<NTool> tool)
{
    if (tool == nullptr) {
        return;
    }
    // Copied out first, because the move on the next line leaves tool null.
    const std::string geometry = tool->mGeometry.GetValue();
    mGeometryFactory[geometry] = std::move(tool);
}

const NTool* NToolAssembly::FindFactoryTool(const std::string& geometry) const
{
    const auto entry = mGeometryFactory.find(geometry);
    return entry != mGeometryFactory.end() ? entry->second.get() : nullptr;
}

void NToolAssembly::AddTool(std::unique_ptr<NTool> tool)
{
    if (tool == nullptr) {
        return;
    }
    // The list owns the tool before its group joins the file, and the heap address stays valid
    // when the vector grows.
    mTools.push_back(std::move(tool));
    NTool& added = *mTools.back();
    mToolAssemblyGroup.Add(&added.mToolGroup);
    mFile.UpdateParamGroupStructure(false);
    if (mProcessData == nullptr) {
        return;
    }
    try {
        // The key is the tool's processData value as it stands after its group has joined the
        // file. With no library the method has returned above, and the tool type stays as
        // CreateNew left it.
        added.mToolProcessData.mToolType = mProcessData->GetToolType(added.mProcessData.GetValue());
    } catch (const NUtils::NWException& error) {
        // The tool stays; without machining data no phase lists it.
        added.mToolProcessData.mToolType = nullptr;
        NLog::Log(&gLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_2, "Tool <%s> of <%s>: %s", added.mName.GetValue().c_str(),
                  mFile.GetPath().c_str(), error.ToString().c_str());
    }
}

void NToolAssembly::ReadFile()
{
    mFile.Load();
    NDynamicSetupGroup* stored = mFile.GetGroup("toolAssembly", 0, true);
    for (unsigned i = 0; i < stored->GetNbrOfGroup("tool"); ++i) {
        NDynamicSetupGroup* toolGroup = stored->GetGroup("tool", i, false);
        const std::string name = toolGroup->GetData("name")->GetValue();
        const NTool* prototype = FindFactoryTool(toolGroup->GetData("geometry")->GetValue());
        if (prototype == nullptr) {
            throw NUtils::NWException(std::string("Trying to create a tool geometry that doesn't exist."));
        }
        AddTool(prototype->CreateNew(name));
    }
    // The editing section of a store assembly follows its catalog file.
    NDynamicSetupGroup* editing = mFile.GetGroup("toolEditing", 0, true);
    // Comes before the image and the measures are read, so both follow the defaults and not older
    // stored values.
    editing->ResetToDefaultData();
    if (const NDynamicSetupData* image = editing->FindData("image")) {
        // An empty default leaves the current image alone, and an equal one is not set again.
        if (!image->GetDefault().empty() && image->GetDefault() != mEditingImage.GetValue()) {
            mEditingImage.SetValue(image->GetDefault());
        }
    }
    for (unsigned i = 0; i < editing->GetNbrOfGroup("Measure"); ++i) {
        const std::string type = editing->GetGroup("Measure", i, false)->GetData("type")->GetValue();
        // The type is needed at construction because it decides how many links the measure has.
        // The index becomes the group number, which pairs the measure with the file's group at the
        // same position.
        mMeasures.push_back(std::make_unique<NToolAssemblyMeasure>(type, i));
        mToolEditing.Add(&mMeasures.back()->mGroup);
        mFile.UpdateParamGroupStructure(false);
    }
    // A second pass, once all measures have joined the file's structure; each link brings its own
    // tool and dimension name for the search.
    for (const auto& measure : mMeasures) {
        for (const auto& link : measure->mLinks) {
            ConnectMeasureLink(link.get());
        }
    }
    mFile.Save(true);
    Register();
}

void NToolAssembly::Register()
{
    // The guard lets ReadFile and an outside caller both call this while the file is added just
    // once.
    if (!mRegistered) {
        NDynamicSetupSystem::Add(&mFile);
        mRegistered = true;
    }
}

void NToolAssembly::ConnectMeasureLink(NToolAssemblyMeasureLink* link)
{
    try {
        NTool* tool = nullptr;
        // The first tool of that name wins, so a second tool with the same name cannot be reached
        // by a link.
        for (const auto& candidate : mTools) {
            if (candidate->mName.GetValue() == link->mToolName.GetValue()) {
                tool = candidate.get();
                break;
            }
        }
        if (tool == nullptr) {
            // Caught just below, so a missing tool ends in the same quiet way as a failed
            // dimension lookup.
            throw NUtils::NWException(std::string("Tool name not found"));
        }
        link->Connect(tool->mDimensions.GetParam(link->mToolDimension.GetValue()));
        link->Announce();
    } catch (const NUtils::NWException&) {
        // A measure of a tool that is not there reads 0 and ignores edits.
    }
}

void NToolAssembly::SetLocation(NToolStoreLocation* location)
{
    mLocation = location;
    mIsInstalled.SetValue(location != nullptr);
    // Needed besides the flag above: UpdateObserver only copies mInstalled, while this call also
    // sets each tool's location and mNotInstalled.
    for (const auto& tool : mTools) {
        tool->SetLocation(location);
    }
}

void NToolAssembly::UpdateObserver(NObservable* source, void* /*hint*/)
{
    // The location text is observed too, but its changes end here.
    if (source != &mIsInstalled) {
        return;
    }
    for (const auto& tool : mTools) {
        tool->mInstalled.SetValue(mIsInstalled.GetValue());
    }
}
