/*
 * Keeps each tree in two forms: its own typed lists, which path building, reset and default
 * copying walk, and the lists of the NSetupGroup base. Adding a parameter also makes the root of
 * that moment its observer, so a change of it raises one flag there. Attach a group to its parent
 * before filling deeper groups, as attaching registers only the group's direct parameters anew.
 */
#include "params/NParamGroup.h"

#include "params/NParam.h"
#include "utils/NWException.h"

#include <algorithm>

namespace NUtils {

NParamGroup::NParamGroup(std::string name, NParamGroup* parent, unsigned /*number*/)
    : NSetupGroup(name), mLabel(name), mGroupName(name), mParent(parent)
{
    if (parent != nullptr) {
        parent->Add(this);
    }
}

NParamGroup* NParamGroup::GetRoot()
{
    NParamGroup* root = this;
    while (root->mParent != nullptr) {
        root = root->mParent;
    }
    return root;
}

void NParamGroup::Register(NParam* param)
{
    NParamGroup* root = GetRoot();
    param->AddObserver(root);
    root->mAllParams.push_back(param);
}

void NParamGroup::Add(NParam* param)
{
    mOwnParams.push_back(param);
    Register(param);
    AddParam(param);
}

void NParamGroup::Add(NParamGroup* group)
{
    if (std::find(mOwnGroups.begin(), mOwnGroups.end(), group) != mOwnGroups.end()) {
        return;
    }
    // Counted before the group is appended, so the first "Serial" gets 0 and the second 1. An
    // unnamed group is numbered by all its earlier siblings.
    group->mNumber = GetNumberOfGroup(group->mGroupName);
    mOwnGroups.push_back(group);
    group->mParent = this;
    for (NParam* param : group->mOwnParams) {
        Register(param);
    }
    mGroups.push_back(group);
}

NParam* NParamGroup::FindParam(const std::string& name) const
{
    const auto found =
        std::find_if(mOwnParams.begin(), mOwnParams.end(), [&name](const NParam* param) { return param->GetName() == name; });
    return found != mOwnParams.end() ? *found : nullptr;
}

NParam* NParamGroup::GetParam(const std::string& name) const
{
    NParam* param = FindParam(name);
    if (param == nullptr) {
        throw NWException(std::string("Unable to find param by named in NParamGroup"));
    }
    return param;
}

std::string NParamGroup::GetPath() const
{
    // The recursion ends at the root, which alone adds the leading slash: "/root/" from it, then
    // "Serial/" from the child.
    const std::string own = mGroupName + "/";
    return mParent == nullptr ? "/" + own : mParent->GetPath() + own;
}

int NParamGroup::GetNumberOfGroup(const std::string& name) const
{
    if (name.empty()) {
        return static_cast<int>(mOwnGroups.size());
    }
    return static_cast<int>(std::count_if(mOwnGroups.begin(), mOwnGroups.end(),
                                          [&name](const NParamGroup* group) { return group->mGroupName == name; }));
}

void NParamGroup::ResetToDefault()
{
    for (NParam* param : mOwnParams) {
        param->ResetToDefault();
    }
    for (NParamGroup* group : mOwnGroups) {
        group->ResetToDefault();
    }
}

void NParamGroup::CopyDefaultsFromGroup(NParamGroup* source, std::vector<NParam*> kept)
{
    if (source == nullptr) {
        return;
    }
    for (const NParam* from : source->mOwnParams) {
        NParam* target = FindParam(from->GetName());
        // kept is compared with the parameters of this tree, not of the source, and goes down the
        // recursion unchanged, so it can name parameters at any level.
        if (target == nullptr || std::find(kept.begin(), kept.end(), target) != kept.end()) {
            continue;
        }
        target->SetDefaultValueAsString(from->GetDefaultToString());
    }
    // A source sub-group without a partner at its position is skipped.
    const size_t pairs = std::min(mOwnGroups.size(), source->mOwnGroups.size());
    for (size_t i = 0; i < pairs; ++i) {
        mOwnGroups[i]->CopyDefaultsFromGroup(source->mOwnGroups[i], kept);
    }
}

// Runs on the setter's thread, so several calls may come at once; a single atomic store needs no
// lock.
void NParamGroup::UpdateObserver(NObservable*, void*)
{
    mChangedFlag = true;
}

} // namespace NUtils
