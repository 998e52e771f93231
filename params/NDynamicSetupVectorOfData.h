#pragma once

#include "params/NDynamicSetupData.h"

#include <memory>
#include <string>
#include <vector>

class NParam;
class XMLNode;
namespace NUtils {
class NParamGroup;
}

// The data items of one dynamic group, owned, in file order.
class NDynamicSetupVectorOfData {
public:
    NDynamicSetupVectorOfData() = default;
    NDynamicSetupVectorOfData(const NDynamicSetupVectorOfData&) = delete;
    NDynamicSetupVectorOfData& operator=(const NDynamicSetupVectorOfData&) = delete;
    virtual ~NDynamicSetupVectorOfData();

    // The first item of exactly that name; throws when there is none.
    NDynamicSetupData* GetData(const std::string& name) const;
    // The same, null when there is none.
    NDynamicSetupData* FindData(const std::string& name) const;
    NDynamicSetupData* AddParam(NParam* p);
    // Links the items to the group's own parameters (pushing the file's texts into
    // them) and adds items for parameters that have none; with purge, items without
    // a parameter go.
    void SyncData(NUtils::NParamGroup* group, bool purge);
    void DeleteMarkedData();
    // An item element; the index is not used.
    void ImportDataFromXml(const XMLNode& element, unsigned index, bool isDefault);

    std::vector<std::unique_ptr<NDynamicSetupData>> mData;
};
