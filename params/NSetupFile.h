#pragma once

#include "params/NSetupGroup.h"

#include <memory>
#include <string>
#include <vector>

// One XML settings file as a tree: the group "root" with the folder groups below it.
// The folder groups this file creates are its own and die with it; every other
// group and every parameter in the tree belongs to someone else.
class NSetupFile : public NSetupGroup {
public:
    explicit NSetupFile(std::string fileName);
    ~NSetupFile() override;

    const std::string& GetFileName() const { return mFileName; }

    // Reads the whole file at path into the parameters of this tree.
    void Read(const std::string& path);

    // A new empty folder group appended to parent's sub-groups, owned by this file.
    NSetupGroup* CreateGroup(NSetupGroup* parent, const std::string& name);
    // Unlinks group from parent and destroys it when this file created it.
    void DestroyGroup(NSetupGroup* parent, NSetupGroup* group);

private:
    std::string mFileName;
    std::vector<std::unique_ptr<NSetupGroup>> mOwnedGroups;
};
