#pragma once

#include <string>
#include <vector>

class NParam;

// A plain tree node: a name, its parameters and its sub-groups, none of them owned. The
// XML setup files and the job model are trees of these; owners append sub-groups
// directly.
class NSetupGroup {
public:
    explicit NSetupGroup(std::string name) : mName(std::move(name)) {}
    NSetupGroup(const NSetupGroup&) = delete;
    NSetupGroup& operator=(const NSetupGroup&) = delete;
    virtual ~NSetupGroup() = default;

    std::string GetName() const { return mName; }
    // The first sub-group with exactly this name, or null.
    NSetupGroup* GetGroup(const std::string& name) const;
    // Unlinks the first sub-group with this name; the group itself lives on.
    void RemoveGroup(const std::string& name);
    // Ignores a parameter already listed.
    void AddParam(NParam* param);
    // Any parameter of the tree not yet stored since its last set: the sub-groups first,
    // each whole, then the own parameters.
    bool HasChanged() const;

    std::vector<NSetupGroup*> mGroups;
    std::vector<NParam*> mParams;

protected:
    std::string mName;

private:
    std::vector<NSetupGroup*>::const_iterator FindGroup(const std::string& name) const;
};
