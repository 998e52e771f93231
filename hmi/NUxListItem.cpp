#include "hmi/NUxListItem.h"

#include "hmi/NUxField.h"
#include "params/NListItem.h"

namespace {

// Only an ".svg" reference is a picture the UX server can show in a list.
std::string Picture(const NListItem& item)
{
    return item.mImageData.find(".svg") != std::string::npos ? item.mImageData : std::string();
}

} // namespace

NUxListItem::NUxListItem(NListItem* item, int n, const std::string& w) : mItem(item)
{
    __set_index(NUxField::Integer(n, w + NUxField::INDEX));
    __set_label(NUxField::String(item->mLabel, w + NUxField::ItemLabelSuffix(n)));
    __set_uID(NUxField::Integer(item->mId));
    __set_visible(NUxField::Bool(item->mVisible, w + NUxField::ItemVisibleSuffix(n)));
    __set_image_data(NUxField::String(Picture(*item)));
    item->AddObserver(this);
}

NUxListItem::~NUxListItem()
{
    if (mItem != nullptr) {
        mItem->RemoveObserver(this);
    }
}

void NUxListItem::Detach()
{
    const std::lock_guard<std::mutex> hold(mLock);
    mItem = nullptr;
}

NListItem* NUxListItem::GetItem() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mItem;
}

UxDataSelectionItem NUxListItem::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

void NUxListItem::UpdateObserver(NObservable* source, void*)
{
    const std::lock_guard<std::mutex> hold(mLock);
    if (mItem == nullptr || source != mItem) {
        return;
    }
    RefreshLocked();
}

void NUxListItem::Refresh()
{
    const std::lock_guard<std::mutex> hold(mLock);
    if (mItem != nullptr) {
        RefreshLocked();
    }
}

void NUxListItem::RefreshLocked()
{
    NUxField::CreateUpdateIfNeeded(&label, mItem->mLabel);
    NUxField::CreateUpdateIfNeeded(&visible, mItem->mVisible);
    NUxField::CreateUpdateIfNeeded(&image_data, Picture(*mItem));
    NUxField::CreateUpdateIfNeeded(&uID, mItem->mId);
}
