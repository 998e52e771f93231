#include "params/NListParam.h"

#include <algorithm>

NListParam::~NListParam()
{
    NoLeak();
}

NListParam& NListParam::operator=(const NListParam& other)
{
    if (this == &other) {
        return *this;
    }
    if (SameChoicesAs(other)) {
        GoToID(other.GetId(), ITEM_SELECTED);
        return *this;
    }
    // The first copied item would otherwise become the default.
    const int32_t defaultId = mDefaultId;
    ClearItems();
    for (const auto& item : other.mItems) {
        AddItem(std::make_unique<NListItem>(*item));
    }
    mDefaultId = defaultId;
    if (!other.mItems.empty()) {
        GoToID(other.GetId(), ITEM_SELECTED);
    }
    return *this;
}

bool NListParam::SameChoicesAs(const NListParam& other) const
{
    if (mItems.size() != other.mItems.size()) {
        return false;
    }
    return std::all_of(mItems.begin(), mItems.end(), [&other](const std::unique_ptr<NListItem>& mine) {
        return std::any_of(other.mItems.begin(), other.mItems.end(),
                           [&mine](const std::unique_ptr<NListItem>& theirs) { return mine->SameChoiceAs(*theirs); });
    });
}

NListItem* NListParam::AddItem(std::unique_ptr<NListItem> item)
{
    if (item == nullptr) {
        return nullptr;
    }
    NListItem* added = item.get();
    added->AddObserver(this);
    mItems.push_back(std::move(item));
    CHANGE_TYPE type = ITEM_ADDED;
    if (mEmpty) {
        mEmpty = false;
        mInitialSelection = true;
        mCurrentPosition = 0;
        mCurrentIndex = 0;
        mValid = mItems.front()->mSelectable;
        mDefaultId = added->mId;
        type = FIRST_ITEM_ADDED;
    }
    AnnounceChange(HintOf(type));
    return added;
}

NListItem* NListParam::AddItem(std::string label, std::string imageData, int id, bool selectable, void* data)
{
    return AddItem(std::make_unique<NListItem>(std::move(label), std::move(imageData), id, selectable, data));
}

void NListParam::NoLeak()
{
    for (const auto& item : mItems) {
        item->RemoveObserver(this);
    }
    mItems.clear();
    mCurrentPosition = -1;
}

void NListParam::ClearItems()
{
    NoLeak();
    mCurrentIndex = 0;
    mEmpty = true;
    mValid = false;
    AnnounceChange(HintOf(LIST_CLEARED));
}

NListItem* NListParam::CurrentItem() const
{
    if (mCurrentPosition < 0 || mCurrentPosition >= static_cast<int>(mItems.size())) {
        return nullptr;
    }
    return mItems[mCurrentPosition].get();
}

template <typename Match>
int NListParam::Walk(Match matches, int32_t& index) const
{
    const int count = static_cast<int>(mItems.size());
    const int start = CurrentItem() != nullptr ? mCurrentPosition : -1;
    int position = start;
    for (int step = 0; step < count; ++step) {
        position = position + 1 >= count ? 0 : position + 1;
        // The index counts the steps and restarts on the first item.
        index = position == 0 ? 0 : index + 1;
        if (position == start) {
            return -1;
        }
        if (matches(*mItems[position])) {
            return position;
        }
    }
    return -1;
}

void NListParam::SelectAt(int position, int32_t index, CHANGE_TYPE type)
{
    mCurrentPosition = position;
    mCurrentIndex = index;
    mSet = true;
    mValid = mItems[position]->mSelectable;
    AnnounceChange(HintOf(type));
}

void NListParam::SelectById(int id, CHANGE_TYPE type)
{
    int32_t index = mCurrentIndex;
    const int position = Walk([id](const NListItem& item) { return item.mId == id; }, index);
    if (position >= 0) {
        SelectAt(position, index, type);
        mInitialSelection = type == LIST_INITIALISED;
    }
    UpdateLinkedValue();
}

void NListParam::GoToID(int id, CHANGE_TYPE type)
{
    if (mItems.empty()) {
        mEmpty = true;
        return;
    }
    mEmpty = false;
    const NListItem* current = CurrentItem();
    if (current != nullptr && current->mId == id) {
        return;
    }
    SelectById(id, type);
}

void NListParam::MoveToNext(bool /*wrap*/)
{
    if (mEmpty) {
        return;
    }
    int32_t index = mCurrentIndex;
    const int position = Walk([](const NListItem& item) { return item.mSelectable; }, index);
    if (position >= 0) {
        SelectAt(position, index, ITEM_SELECTED);
    }
    UpdateLinkedValue();
}

int NListParam::GetId() const
{
    const NListItem* current = CurrentItem();
    return current != nullptr ? current->mId : 0;
}

std::string NListParam::GetLabel() const
{
    const NListItem* current = CurrentItem();
    if (mEmpty || current == nullptr) {
        return {};
    }
    return current->mLabel;
}

NListItem* NListParam::GetListItem(int n) const
{
    if (n < 0) {
        return CurrentItem();
    }
    if (n >= static_cast<int>(mItems.size())) {
        return nullptr;
    }
    return mItems[n].get();
}

std::string NListParam::ToChar() const
{
    if (!IsValid()) {
        return "?";
    }
    return std::string(1, static_cast<char>(GetId()));
}

bool NListParam::IsValid() const
{
    const NListItem* current = CurrentItem();
    return current != nullptr && current->mSelectable;
}

void NListParam::SetValueAsString(std::string text, bool, void*, bool)
{
    const int id = TextToInt(text);
    if (!mItems.empty()) {
        mEmpty = false;
        if (GetId() != id) {
            SelectById(id, ITEM_SELECTED);
        }
    } else {
        mEmpty = true;
    }
    // Left raised: the holder's next NotifyObservers() announces the text once more.
    mHint = nullptr;
    mChanged = true;
}

void NListParam::SetDefaultValueAsString(std::string text)
{
    mDefaultId = TextToInt(text);
}

void NListParam::UpdateFromLink()
{
    const auto* twin = dynamic_cast<const NListParam*>(mLink);
    if (!mLinkEnabled || twin == nullptr) {
        return;
    }
    mLinkEnabled = false;
    GoToID(twin->GetId(), ITEM_SELECTED);
    mLinkEnabled = true;
}

void NListParam::AutoEnableLink()
{
    const auto* twin = dynamic_cast<const NListParam*>(mLink);
    ApplyAutoLink(twin != nullptr && twin->GetId() == GetId());
}

void NListParam::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    NParam::WriteObject(stream);
    WriteInt32(*stream, mCurrentIndex);
}

void NListParam::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    const Header header = ReadHeader(*stream);
    const int32_t index = ReadInt32(*stream);
    ApplyHeader(header);
    mCurrentIndex = index;
}

void NListParam::UpdateObserver(NObservable*, void*)
{
}
