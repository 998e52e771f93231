#pragma once

#include "params/NDynamicSetupVectorOfData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class XMLNode;
namespace NUtils {
class NParamGroup;
}

// A group of a dynamic setup file: its items, then its sub-groups, which repeat
// names ("Material", "Material", ...) and are told apart by their index. A group is
// bound when it mirrors a parameter group, whose structure it follows at the next
// save; an unbound group (read from a file, no parameters yet) keeps what it holds.
// Sub-groups are owned; the parameter group is not.
class NDynamicSetupGroup : public NDynamicSetupVectorOfData {
public:
    explicit NDynamicSetupGroup(std::string name, NUtils::NParamGroup* paramGroup = nullptr, unsigned index = 0);
    ~NDynamicSetupGroup() override;

    const std::string& GetName() const { return mName; }
    unsigned GetIndex() const { return mIndex; }

    // A bound copy of the parameter tree, appended.
    NDynamicSetupGroup* Add(NUtils::NParamGroup* group);
    // The sub-group of that name and index; a new unbound one with create, else a throw.
    NDynamicSetupGroup* GetGroup(const std::string& name, unsigned index, bool create);
    unsigned GetNbrOfGroup(const std::string& name) const;
    // Brings the bound groups of the tree in line with their parameter groups: items
    // and groups for what is new, and with purge, away with what is gone.
    void UpdateParamGroupStructure(bool purge);
    bool HasChanged() const;
    void ResetToDefaultData();
    // Raises the changed flag of every item of the tree, so that the next save with
    // changes only writes it again.
    void MarkAllChanged();

    void ExportToXml(XMLNode& element) const;
    void ImportFromXml(const XMLNode& element, bool isDefault);
    void ImportGroupFromXml(const XMLNode& element, unsigned index, bool isDefault);
    // The checksum of an element: element names and the texts of elements without
    // children, weighted byte by byte, modulo 0x3FFFFFFF.
    static int32_t GetCRC(const XMLNode& element);

    std::vector<std::unique_ptr<NDynamicSetupGroup>> mGroups;
    NUtils::NParamGroup* mParamGroup = nullptr;
    unsigned mIndex = 0;
    bool mMarked = false;

protected:
    std::string mName;

private:
    NDynamicSetupGroup* FindGroup(const std::string& name, unsigned index) const;
    NDynamicSetupGroup* AppendGroup(const std::string& name, NUtils::NParamGroup* paramGroup, unsigned index);
    void UpdateSubGroup(NUtils::NParamGroup* paramGroup, bool purge);
};
