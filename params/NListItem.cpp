/*
 * Holds the data of one choice and guards its label with a mutex. Only SetLabel tells the
 * observers; copying, AssignChoice and SameChoiceAs work silently. They read the other item's
 * label through GetLabel, so no two label locks are ever held together.
 */
#include "params/NListItem.h"

NListItem::NListItem(std::string label, std::string imageData, int id, bool selectable, void* data)
    : mLabel(std::move(label)),
      mImageData(std::move(imageData)),
      mId(id),
      mSelectable(selectable),
      mData(data),
      mVisible(selectable)
{
}

// A key code still at its initial -1 becomes the single byte 0xFF in the copy's key text.
NListItem::NListItem(const NListItem& other)
    : NObservable(),
      mLabel(other.GetLabel()),
      mImageData(other.mImageData),
      mKeyText(1, static_cast<char>(other.mKeyCode)),
      mKeyCode(other.mKeyCode),
      mId(other.mId.load()),
      mSelectable(other.mSelectable.load()),
      mData(other.mData),
      mVisible(other.mVisible.load())
{
}

NListItem::~NListItem()
{
    mData = nullptr;
}

void NListItem::SetLabel(const std::string& text)
{
    {
        const std::lock_guard<std::mutex> hold(mLabelLock);
        if (text == mLabel) {
            return;
        }
        mLabel = text;
    }
    // The mutex is released by now, because an observer calling GetLabel on this thread would
    // otherwise block on it.
    mHint = nullptr;
    mChanged = true;
    NotifyObservers(this, nullptr);
}

std::string NListItem::GetLabel() const
{
    const std::lock_guard<std::mutex> hold(mLabelLock);
    return mLabel;
}

void NListItem::AssignChoice(const NListItem& other)
{
    if (&other == this) {
        return;
    }
    std::string label = other.GetLabel();
    {
        const std::lock_guard<std::mutex> hold(mLabelLock);
        mLabel = std::move(label);
    }
    mImageData = other.mImageData;
    mId = other.mId.load();
    mSelectable = other.mSelectable.load();
    mData = other.mData;
    mVisible = other.mVisible.load();
}

bool NListItem::SameChoiceAs(const NListItem& other) const
{
    return GetLabel() == other.GetLabel() && mImageData == other.mImageData && mId == other.mId &&
           mSelectable == other.mSelectable && mData == other.mData && mVisible == other.mVisible;
}
