/*
 * Keeps a tree of named groups and items in step with a parameter tree on one side and an XML
 * element on the other. Import fills the tree and may run before any parameters exist; the
 * structure update then binds groups to parameter groups by name and index. Export writes the tree
 * back, and a save must run the structure update first so that what is written matches the bound
 * parameters. The checksum works on the XML alone and never looks at the groups.
 */
#include "params/NDynamicSetupGroup.h"

#include "params/NParamGroup.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "utils/XMLNode.h"

#include <algorithm>
#include <map>

namespace {

const NLogSource gLog("NDynamicSetupGroup");

constexpr uint64_t CRC_MODULUS = 1073741823; // 0x3FFFFFFF
constexpr uint64_t CRC_WEIGHTS = 20;

// The weight runs from 1 to 20 and starts again, so swapped characters give another hash: "ab" is
// 97*1 + 98*2 = 293, while "ba" is 98*1 + 97*2 = 292. An empty text gives 0.
uint64_t TextHash(const std::string& text)
{
    uint64_t hash = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast keeps bytes above 127 positive; a signed char would widen to a huge unsigned
        // number and change the checksum.
        const uint64_t byte = static_cast<unsigned char>(text[i]);
        // Reducing at each step keeps the hash below the modulus, and a step adds at most 255*20 =
        // 5100, so the sum cannot overflow.
        hash = (hash + byte * (1 + i % CRC_WEIGHTS)) % CRC_MODULUS;
    }
    return hash;
}

// Adds the element's own name to the sums of its children, going down the tree. For root holding
// one element a with text b, the name root gives 1133 and the child gives 98 + 97 = 195, so the
// result is 1328. Because everything is added, the order of siblings does not matter.
uint64_t ElementHash(const XMLNode& element)
{
    uint64_t checksum = TextHash(element.getName());
    const int count = element.nChildNode();
    for (int i = 0; i < count; ++i) {
        const XMLNode child = element.getChildNode(i);
        // Text is counted just for elements without children; of an element with children, the
        // name and the children count.
        if (child.nChildNode() > 0) {
            checksum = (checksum + ElementHash(child)) % CRC_MODULUS;
        } else {
            const uint64_t item = (TextHash(child.getText()) + TextHash(child.getName())) % CRC_MODULUS;
            checksum = (checksum + item) % CRC_MODULUS;
        }
    }
    return checksum;
}

} // namespace

NDynamicSetupGroup::NDynamicSetupGroup(std::string name, NUtils::NParamGroup* paramGroup, unsigned index)
    : mParamGroup(paramGroup), mIndex(index), mName(std::move(name))
{
}

NDynamicSetupGroup::~NDynamicSetupGroup() = default;

NDynamicSetupGroup* NDynamicSetupGroup::FindGroup(const std::string& name, unsigned index) const
{
    for (const auto& group : mGroups) {
        if (group->mName == name && group->mIndex == index) {
            return group.get();
        }
    }
    return nullptr;
}

NDynamicSetupGroup* NDynamicSetupGroup::AppendGroup(const std::string& name, NUtils::NParamGroup* paramGroup,
                                                    unsigned index)
{
    mGroups.push_back(std::make_unique<NDynamicSetupGroup>(name, paramGroup, index));
    return mGroups.back().get();
}

// Copies the whole parameter subtree by recursion. No search for an existing group is made, so
// adding the same group twice gives two entries, of which FindGroup returns the first.
NDynamicSetupGroup* NDynamicSetupGroup::Add(NUtils::NParamGroup* group)
{
    NDynamicSetupGroup* added = AppendGroup(group->GetName(), group, static_cast<unsigned>(group->GetNumber()));
    for (NParam* param : group->GetParams()) {
        added->AddParam(param);
    }
    for (NUtils::NParamGroup* subGroup : group->GetGroups()) {
        added->Add(subGroup);
    }
    return added;
}

NDynamicSetupGroup* NDynamicSetupGroup::GetGroup(const std::string& name, unsigned index, bool create)
{
    NDynamicSetupGroup* group = FindGroup(name, index);
    if (group != nullptr) {
        return group;
    }
    if (!create) {
        throw NUtils::NWException("NDynamicSetupGroup:GetGroup() Can't find group with name and index.");
    }
    // The new group has no parameter group yet; a later structure update of a bound parent can
    // bind it by the same name and index.
    return AppendGroup(name, nullptr, index);
}

unsigned NDynamicSetupGroup::GetNbrOfGroup(const std::string& name) const
{
    return static_cast<unsigned>(std::count_if(mGroups.begin(), mGroups.end(),
                                               [&name](const auto& group) { return group->mName == name; }));
}

void NDynamicSetupGroup::UpdateSubGroup(NUtils::NParamGroup* paramGroup, bool purge)
{
    const unsigned index = static_cast<unsigned>(paramGroup->GetNumber());
    NDynamicSetupGroup* group = FindGroup(paramGroup->GetName(), index);
    if (group == nullptr) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_5, "Group %s %u of %s is new; it is built from its parameters.",
                  paramGroup->GetName().c_str(), index, mName.c_str());
        // The group starts empty and unmarked; the update further down fills it with items and
        // sub-groups.
        group = AppendGroup(paramGroup->GetName(), paramGroup, index);
    } else {
        // Binds a group that came from a file, or points a bound one at the parameter group now in
        // the list. Clearing the mark is what saves it from the purge in the caller.
        group->mParamGroup = paramGroup;
        group->mMarked = false;
    }
    // A failure deep in one library entry must not cost the entry itself: the group
    // stays, bound and unmarked, and is written back as it is.
    try {
        group->UpdateParamGroupStructure(purge);
    } catch (const NUtils::NWException& error) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Structure update of group %s %u failed, group kept: %s",
                  paramGroup->GetName().c_str(), index, error.ToString().c_str());
    } catch (const std::exception& error) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Structure update of group %s %u failed, group kept: %s",
                  paramGroup->GetName().c_str(), index, error.what());
    }
}

// Works by mark and sweep when purging. If the tree holds Material 0, 1 and 2 but the parameters
// only 0 and 1, all three are marked, UpdateSubGroup clears 0 and 1, and 2 is erased.
void NDynamicSetupGroup::UpdateParamGroupStructure(bool purge)
{
    // An unbound group has nothing to compare with, so its own content stays untouched, but bound
    // groups may sit below it and still need the update.
    if (mParamGroup == nullptr) {
        for (const auto& group : mGroups) {
            group->UpdateParamGroupStructure(purge);
        }
        return;
    }
    SyncData(mParamGroup, purge);
    // Marking has to come before the loop over the parameter groups, which clears the marks of
    // those still present.
    if (purge) {
        for (const auto& group : mGroups) {
            group->mMarked = true;
        }
    }
    for (NUtils::NParamGroup* paramGroup : mParamGroup->GetGroups()) {
        UpdateSubGroup(paramGroup, purge);
    }
    if (purge) {
        // Erasing a group destroys its whole subtree, so pointers handed out earlier by Add or
        // GetGroup into it are no longer valid.
        mGroups.erase(std::remove_if(mGroups.begin(), mGroups.end(), [](const auto& group) { return group->mMarked; }),
                      mGroups.end());
    }
}

bool NDynamicSetupGroup::HasChanged() const
{
    const bool groupChanged =
        std::any_of(mGroups.begin(), mGroups.end(), [](const auto& group) { return group->HasChanged(); });
    return groupChanged || std::any_of(mData.begin(), mData.end(), [](const auto& item) { return item->IsChanged(); });
}

void NDynamicSetupGroup::ResetToDefaultData()
{
    for (const auto& item : mData) {
        const std::string defaultText = item->GetDefault();
        // An empty default text counts as no default: such an item keeps its present value.
        if (!defaultText.empty()) {
            item->SetValue(defaultText);
        }
    }
    for (const auto& group : mGroups) {
        group->ResetToDefaultData();
    }
}

// A failed save calls this because the export has already run by then; the raised flags make
// HasChanged answer true at the next pass.
void NDynamicSetupGroup::MarkAllChanged()
{
    for (const auto& item : mData) {
        item->SetChanged(true);
    }
    for (const auto& group : mGroups) {
        group->MarkAllChanged();
    }
}

void NDynamicSetupGroup::ExportToXml(XMLNode& element) const
{
    for (const auto& item : mData) {
        XMLNode child = element.addChild(item->GetName().c_str());
        // Written also when the text is empty.
        child.addText(item->TakeValueForSave().c_str());
    }
    // The index is not written. The order of groups with the same name carries it, as the import
    // numbers them by position.
    for (const auto& group : mGroups) {
        XMLNode child = element.addChild(group->mName.c_str());
        group->ExportToXml(child);
    }
}

void NDynamicSetupGroup::ImportFromXml(const XMLNode& element, bool isDefault)
{
    std::map<std::string, unsigned> seen;
    const int count = element.nChildNode();
    for (int i = 0; i < count; ++i) {
        const XMLNode child = element.getChildNode(i);
        // Counts how often each name has occurred under this element, starting at 0: Material,
        // Material, Speed get the indexes 0, 1, 0.
        const unsigned index = seen[child.getName()]++;
        // Having child elements is the sole sign of a group; anything else is taken as an item.
        if (child.nChildNode() > 0) {
            ImportGroupFromXml(child, index, isDefault);
        } else {
            ImportDataFromXml(child, index, isDefault);
        }
    }
}

void NDynamicSetupGroup::ImportGroupFromXml(const XMLNode& element, unsigned index, bool isDefault)
{
    // Creates the group when it is missing. When a default file was read before, the second file
    // finds the same groups and writes its values over the defaults.
    GetGroup(element.getName(), index, true)->ImportFromXml(element, isDefault);
}

int32_t NDynamicSetupGroup::GetCRC(const XMLNode& element)
{
    // The hash is below 0x3FFFFFFF, so it fits the signed type and is never negative.
    return static_cast<int32_t>(ElementHash(element));
}
