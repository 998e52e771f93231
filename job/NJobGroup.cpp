/*
 * Links a group into its parent by address; the link must be removed before the group is
 * destroyed.
 */
#include "job/NJobGroup.h"

#include <algorithm>

namespace NJob {

void NJobGroup::AttachTo(NSetupGroup* parent)
{
    if (parent != nullptr) {
        parent->mGroups.push_back(this);
    }
}

void NJobGroup::DetachFrom(NSetupGroup* parent)
{
    if (parent == nullptr) {
        return;
    }
    auto& groups = parent->mGroups;
    // A group that is not listed changes nothing.
    groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
}

} // namespace NJob
