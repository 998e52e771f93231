/*
 * Searches and changes the plain tree, comparing groups by name and parameters by address. Group
 * searches and the change check unfold the node first, as its sub-groups may not have been built
 * yet.
 */
#include "params/NSetupGroup.h"

#include "params/NParam.h"

#include <algorithm>

std::vector<NSetupGroup*>::const_iterator NSetupGroup::FindGroup(const std::string& name) const
{
    // Must come before iterators are taken: unfolding may append to mGroups and invalidate them.
    Unfold();
    return std::find_if(mGroups.begin(), mGroups.end(), [&name](const NSetupGroup* group) { return group->mName == name; });
}

NSetupGroup* NSetupGroup::GetGroup(const std::string& name) const
{
    const auto found = FindGroup(name);
    return found != mGroups.end() ? *found : nullptr;
}

void NSetupGroup::RemoveGroup(const std::string& name)
{
    const auto found = FindGroup(name);
    if (found != mGroups.end()) {
        mGroups.erase(found);
    }
}

void NSetupGroup::AddParam(NParam* param)
{
    if (std::find(mParams.begin(), mParams.end(), param) == mParams.end()) {
        mParams.push_back(param);
    }
}

bool NSetupGroup::HasChanged() const
{
    Unfold();
    // Stops at the first group that reports a change; each call unfolds its own level.
    const bool groupChanged =
        std::any_of(mGroups.begin(), mGroups.end(), [](const NSetupGroup* group) { return group->HasChanged(); });
    return groupChanged || std::any_of(mParams.begin(), mParams.end(), [](const NParam* param) { return param->IsSet(); });
}
