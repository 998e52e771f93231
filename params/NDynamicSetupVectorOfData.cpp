/*
 * Holds the items of one group and ties them to parameters by name. An item can come from a file
 * first and get its parameter later through SyncData, or be made from a parameter and receive its
 * text through ImportDataFromXml. Lookups go through the list in order, and the first match wins.
 */
#include "params/NDynamicSetupVectorOfData.h"

#include "params/NParam.h"
#include "params/NParamGroup.h"
#include "utils/NWException.h"
#include "utils/XMLNode.h"

#include <algorithm>

NDynamicSetupVectorOfData::~NDynamicSetupVectorOfData() = default;

NDynamicSetupData* NDynamicSetupVectorOfData::FindData(const std::string& name) const
{
    for (const auto& item : mData) {
        if (item->GetName() == name) {
            return item.get();
        }
    }
    return nullptr;
}

NDynamicSetupData* NDynamicSetupVectorOfData::GetData(const std::string& name) const
{
    NDynamicSetupData* item = FindData(name);
    if (item == nullptr) {
        throw NUtils::NWException("NSetupGroup::GetData - name not found.");
    }
    return item;
}

NDynamicSetupData* NDynamicSetupVectorOfData::AddParam(NParam* p)
{
    mData.push_back(std::make_unique<NDynamicSetupData>(p));
    return mData.back().get();
}

void NDynamicSetupVectorOfData::SyncData(NUtils::NParamGroup* group, bool purge)
{
    // Everything is marked first; the loop below clears the items that still have a parameter, and
    // the rest are deleted at the end.
    if (purge) {
        for (const auto& item : mData) {
            item->mMarked = true;
        }
    }
    for (NParam* param : group->GetParams()) {
        NDynamicSetupData* item = FindData(param->GetName());
        if (item == nullptr) {
            AddParam(param);
            continue;
        }
        item->mMarked = false;
        // An item that already has a parameter is not linked again, so an old file text is not
        // pushed over the parameter's current value.
        if (item->GetParam() == nullptr) {
            item->LinkParam(param, true);
        }
    }
    if (purge) {
        DeleteMarkedData();
    }
}

void NDynamicSetupVectorOfData::DeleteMarkedData()
{
    mData.erase(std::remove_if(mData.begin(), mData.end(),
                               [](const std::unique_ptr<NDynamicSetupData>& item) { return item->mMarked; }),
                mData.end());
}

void NDynamicSetupVectorOfData::ImportDataFromXml(const XMLNode& element, unsigned /*index*/, bool isDefault)
{
    const std::string name = element.getName();
    NDynamicSetupData* item = FindData(name);
    if (item == nullptr) {
        mData.push_back(std::make_unique<NDynamicSetupData>(name));
        item = mData.back().get();
    }
    // An element without text still creates its item, but leaves value and default as they were.
    if (element.nText() == 0) {
        return;
    }
    const std::string text = element.getText();
    item->SetValue(text);
    NParam* param = item->GetParam();
    if (isDefault) {
        item->SetDefault(text);
    }
    // Without a parameter the text waits in the item until SyncData links one.
    if (param == nullptr) {
        return;
    }
    param->SetValueAsString(text, false, nullptr, true);
    if (isDefault) {
        NDynamicSetupData::SetDefaultFromFileText(param, text);
    }
}
