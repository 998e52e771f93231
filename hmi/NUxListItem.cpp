/*
 * Keeps one selection entry's record in step with its list item. The constructor fills the record
 * and then observes the item; a notification from it, or a Refresh by the list, sends the changed
 * fields until Detach gives the item up. One mutex guards the item pointer and the record.
 */
#include "hmi/NUxListItem.h"

#include "hmi/NUxField.h"
#include "params/NListItem.h"

namespace {

// Only an ".svg" reference is a picture the UX server can show in a list.
std::string Picture(const NListItem& item)
{
    // Matches anywhere in the text: "a.svg" is passed on, "a.png" gives an empty picture.
    return item.mImageData.find(".svg") != std::string::npos ? item.mImageData : std::string();
}

} // namespace

NUxListItem::NUxListItem(std::shared_ptr<NListItem> item, int n, const std::string& w) : mItem(std::move(item))
{
    __set_index(NUxField::Integer(n, w + NUxField::INDEX));
    __set_label(NUxField::String(mItem->GetLabel(), w + NUxField::ItemLabelSuffix(n)));
    __set_uID(NUxField::Integer(mItem->mId.load()));
    __set_visible(NUxField::Bool(mItem->mVisible.load(), w + NUxField::ItemVisibleSuffix(n)));
    __set_image_data(NUxField::String(Picture(*mItem)));
    mItem->AddObserver(this);
}

NUxListItem::~NUxListItem()
{
    Detach();
}

void NUxListItem::Detach()
{
    std::shared_ptr<NListItem> item;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // The pointer is taken out under the lock, but the observer is removed outside it, because
        // a notification under way may be waiting for this mutex. A second call finds null and
        // does nothing.
        item = std::move(mItem);
        mItem = nullptr;
    }
    if (item != nullptr) {
        item->RemoveObserver(this);
    }
}

NListItem* NUxListItem::GetItem() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mItem.get();
}

UxDataSelectionItem NUxListItem::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

void NUxListItem::UpdateObserver(NObservable* source, void*)
{
    const std::lock_guard<std::mutex> hold(mLock);
    if (mItem == nullptr || source != mItem.get()) {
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

// Callers hold mLock and have checked that mItem is not null.
void NUxListItem::RefreshLocked()
{
    NUxField::CreateUpdateIfNeeded(&label, mItem->GetLabel());
    NUxField::CreateUpdateIfNeeded(&visible, mItem->mVisible.load());
    NUxField::CreateUpdateIfNeeded(&image_data, Picture(*mItem));
    NUxField::CreateUpdateIfNeeded(&uID, mItem->mId.load());
}
