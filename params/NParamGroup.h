#pragma once

#include "params/NSetupGroup.h"
#include "utils/NObserver.h"

#include <atomic>
#include <string>
#include <vector>

class NParam;

namespace NUtils {

// The group of settings, preferences, libraries, counters and options. The root of a
// tree observes every parameter registered with the tree and raises its changed flag
// on any change, which the setup system reads and lowers from its own thread. The
// NSetupGroup base mirrors the tree for the code that only knows plain groups. Nothing
// is owned: parameters and sub-groups are members of the classes derived from this one.
class NParamGroup : public NObserver, public NSetupGroup {
public:
    explicit NParamGroup(std::string name, NParamGroup* parent = nullptr, unsigned number = 0);
    ~NParamGroup() override = default;

    // Registers the parameter with the root that exists now. A parameter added twice is
    // listed twice (but observed once).
    void Add(NParam* param);
    // Numbers the group among its same-named siblings and registers its direct
    // parameters with this tree's root; its deeper groups keep their former root.
    void Add(NParamGroup* group);

    // Own parameters only; throws when none has the name.
    NParam* GetParam(const std::string& name) const;
    // The same, null when none has the name.
    NParam* FindParam(const std::string& name) const;

    std::string GetName() const { return mGroupName; }
    // The name only: neither the label nor the NSetupGroup base's name.
    void Rename(std::string name) { mGroupName = std::move(name); }
    // "/root/Serial/": every name from the root down, each followed by "/".
    std::string GetPath() const;
    // Own sub-groups with exactly this name, or all of them for an empty name.
    int GetNumberOfGroup(const std::string& name) const;

    // Parameters before sub-groups at every level.
    void ResetToDefault();
    // Takes the default of every source parameter whose namesake this group has, except
    // the kept ones; sub-groups are paired by position, as far as both have them.
    void CopyDefaultsFromGroup(NParamGroup* source, std::vector<NParam*> kept);

    void UpdateObserver(NObservable* source, void* hint) override;

    bool GetChangedFlag() const { return mChangedFlag; }
    void SetChangedFlag(bool raised) { mChangedFlag = raised; }

    NParamGroup* GetParent() const { return mParent; }
    NParamGroup* GetRoot();
    int GetNumber() const { return mNumber; }
    const std::vector<NParam*>& GetParams() const { return mOwnParams; }
    const std::vector<NParamGroup*>& GetGroups() const { return mOwnGroups; }
    // At a root: every parameter registered with it, in order of registration.
    const std::vector<NParam*>& GetAllParams() const { return mAllParams; }

    // Display text; the preference pages show it for a group named "root".
    std::string mLabel;
    // Occurrence among the parent's sub-groups of the same name; owners may set it.
    int mNumber = 0;

private:
    void Register(NParam* param);

    std::vector<NParam*> mOwnParams;
    std::vector<NParamGroup*> mOwnGroups;
    std::string mGroupName;
    NParamGroup* mParent;
    std::atomic<bool> mChangedFlag{false};
    std::vector<NParam*> mAllParams;
};

} // namespace NUtils
