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

    // An owner that builds a group's sub-groups only once someone reaches them: an
    // outline keeps its points as plain numbers until then, as a job read would
    // otherwise build thousands of settings that nobody looks at.
    class NUnfolder {
    public:
        virtual void UnfoldGroup() = 0;

    protected:
        ~NUnfolder() = default;
    };
    void SetUnfolder(NUnfolder* unfolder) { mUnfolder = unfolder; }
    // Every walk of the tree calls this before it reads mGroups or mParams.
    void Unfold() const
    {
        if (mUnfolder != nullptr) {
            mUnfolder->UnfoldGroup();
        }
    }

    std::vector<NSetupGroup*> mGroups;
    std::vector<NParam*> mParams;

protected:
    std::string mName;

private:
    NUnfolder* mUnfolder = nullptr;
    std::vector<NSetupGroup*>::const_iterator FindGroup(const std::string& name) const;
};
