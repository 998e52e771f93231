#pragma once

#include "params/NSetupGroup.h"

#include <string>

namespace NJob {

// A setup group whose name follows its object's place in a sequence ("Point%d",
// "Segment%d"): the numbered members of outlines and edge lists are renamed whenever
// the sequence changes, so the stored file always names them by position.
class NJobGroup : public NSetupGroup {
public:
    explicit NJobGroup(std::string name) : NSetupGroup(std::move(name)) {}

    void Rename(std::string name) { mName = std::move(name); }

    // Links the group into parent's sub-groups; a null parent leaves it detached.
    void AttachTo(NSetupGroup* parent);
    // Unlinks exactly this group object from parent, whatever its name: two sub-groups
    // may share a name for a moment while a sequence is renumbered.
    void DetachFrom(NSetupGroup* parent);
};

} // namespace NJob
