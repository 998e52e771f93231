/*
 * Holds a settings tree whose links are plain pointers, while the folder groups made here are kept
 * alive by a separate owning list. Reading hands the tree to the XML parser.
 */
#include "params/NSetupFile.h"

#include "params/NSetupAddress.h"
#include "params/NXmlSetupParser.h"

#include <algorithm>

NSetupFile::NSetupFile(std::string fileName) : NSetupGroup("root"), mFileName(std::move(fileName))
{
}

NSetupFile::~NSetupFile() = default;

void NSetupFile::Read(const std::string& path)
{
    // Nothing follows the ":/", so the address names no folder and the whole file is meant.
    NSetupAddress address(path + ":/");
    NXmlSetupParser parser;
    parser.Read(path, this, &address);
}

NSetupGroup* NSetupFile::CreateGroup(NSetupGroup* parent, const std::string& name)
{
    mOwnedGroups.push_back(std::make_unique<NSetupGroup>(name));
    NSetupGroup* group = mOwnedGroups.back().get();
    parent->mGroups.push_back(group);
    return group;
}

void NSetupFile::DestroyGroup(NSetupGroup* parent, NSetupGroup* group)
{
    parent->Unfold();
    auto& siblings = parent->mGroups;
    // Unlinked before it is freed, so parent keeps no dead pointer; a group owned elsewhere is
    // only unlinked.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
    const auto owned = std::find_if(mOwnedGroups.begin(), mOwnedGroups.end(),
                                    [group](const auto& entry) { return entry.get() == group; });
    if (owned != mOwnedGroups.end()) {
        mOwnedGroups.erase(owned);
    }
}
