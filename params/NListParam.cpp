/*
 * Keeps an ordered list of choices and moves a current position through it. GoToID, MoveToNext and
 * SetValueAsString share one path: Walk finds the position and SelectAt records it under a single
 * lock, then the change type is announced after the lock is released and the linked twin is
 * updated. Methods holding the state lock call others that take it too, so the same thread must be
 * able to enter it repeatedly. The position addresses an item, while the index is the number that
 * goes to the stream.
 */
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
    // The other list is read in one step, and never while this one's lock is held.
    int otherId = 0;
    std::vector<std::unique_ptr<NListItem>> copies = other.CopyItems(otherId);
    if (SameChoicesAs(copies)) {
        GoToID(otherId, ITEM_SELECTED);
        return *this;
    }
    // The first copied item would otherwise become the default.
    int32_t defaultId = 0;
    {
        const auto hold = LockState();
        defaultId = mDefaultId;
    }
    ClearItems();
    const bool any = !copies.empty();
    for (auto& copy : copies) {
        AddItem(std::move(copy));
    }
    {
        const auto hold = LockState();
        // With copied items 7 and 9 and a former default of 9, Add has made 7 the default, and
        // this puts 9 back.
        mDefaultId = defaultId;
    }
    if (any) {
        GoToID(otherId, ITEM_SELECTED);
    }
    return *this;
}

std::vector<std::unique_ptr<NListItem>> NListParam::CopyItems(int& currentId) const
{
    const auto hold = LockState();
    std::vector<std::unique_ptr<NListItem>> copies;
    copies.reserve(mItems.size());
    for (const auto& item : mItems) {
        copies.push_back(std::make_unique<NListItem>(*item));
    }
    // GetId takes the lock again inside this one, so the id belongs to exactly the items copied
    // above.
    currentId = GetId();
    return copies;
}

// Each own item needs an equal one at whatever position, so a list that differs only in order
// counts as the same and keeps its own order.
bool NListParam::SameChoicesAs(const std::vector<std::unique_ptr<NListItem>>& items) const
{
    const auto hold = LockState();
    if (mItems.size() != items.size()) {
        return false;
    }
    return std::all_of(mItems.begin(), mItems.end(), [&items](const std::shared_ptr<NListItem>& mine) {
        return std::any_of(items.begin(), items.end(),
                           [&mine](const std::unique_ptr<NListItem>& theirs) { return mine->SameChoiceAs(*theirs); });
    });
}

NListItem* NListParam::AddItem(std::unique_ptr<NListItem> item)
{
    if (item == nullptr) {
        return nullptr;
    }
    return Add(std::shared_ptr<NListItem>(std::move(item)));
}

NListItem* NListParam::AddItem(std::string label, std::string imageData, int id, bool selectable, void* data)
{
    // One allocation for the item and its share count: a DCS job builds lists by the dozen.
    return Add(std::make_shared<NListItem>(std::move(label), std::move(imageData), id, selectable, data));
}

NListItem* NListParam::Add(std::shared_ptr<NListItem> item)
{
    NListItem* added = item.get();
    added->AddObserver(this);
    CHANGE_TYPE type = ITEM_ADDED;
    {
        const auto hold = LockState();
        // Most lists hold a few items: room for them at the first spares the regrowths.
        if (mItems.capacity() == 0) {
            mItems.reserve(FEW_ITEMS);
        }
        mItems.push_back(std::move(item));
        if (mEmpty) {
            mEmpty = false;
            mInitialSelection = true;
            mCurrentPosition = 0;
            mCurrentIndex = 0;
            mValid = mItems.front()->mSelectable.load();
            mDefaultId = added->mId;
            type = FIRST_ITEM_ADDED;
        }
    }
    // Announced after the lock is released, so observers do not run while this call holds the
    // list's state.
    AnnounceChange(HintOf(type));
    return added;
}

// The list must stop observing before it lets go of the items: a caller of GetListItem may keep
// one alive, and its next change would then reach a list that has been destroyed.
void NListParam::NoLeak()
{
    const auto hold = LockState();
    for (const auto& item : mItems) {
        item->RemoveObserver(this);
    }
    mItems.clear();
    mCurrentPosition = -1;
}

void NListParam::ClearItems()
{
    {
        const auto hold = LockState();
        // NoLeak runs inside the same lock, so no other thread can find the items gone while the
        // flags still describe a filled list.
        NoLeak();
        mCurrentIndex = 0;
        mEmpty = true;
        mValid = false;
    }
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
    // With three items, position 1 and index 1, the walk tries position 2 with index 2, then
    // position 0 with index 0, and gives up on reaching 1 again. Without a current item the start
    // is -1, which no position equals, so all items are tried from the first.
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

void NListParam::SelectAt(int position, int32_t index)
{
    mCurrentPosition = position;
    mCurrentIndex = index;
    mSet = true;
    // A selection by id may land on an item that is not selectable; it becomes current all the
    // same, but the list is then not valid.
    mValid = mItems[position]->mSelectable.load();
}

template <typename Match>
bool NListParam::SelectNext(Match matches, CHANGE_TYPE type)
{
    {
        const auto hold = LockState();
        // Walk counts on this copy, so a search without a match leaves the member index as it was.
        int32_t index = mCurrentIndex;
        const int position = Walk(matches, index);
        if (position < 0) {
            return false;
        }
        SelectAt(position, index);
    }
    AnnounceChange(HintOf(type));
    return true;
}

void NListParam::SelectById(int id, CHANGE_TYPE type)
{
    if (SelectNext([id](const NListItem& item) { return item.mId == id; }, type)) {
        // Only now: the observers of the selection still see the former flag.
        const auto hold = LockState();
        mInitialSelection = type == LIST_INITIALISED;
    }
    UpdateLinkedValue();
}

void NListParam::GoToID(int id, CHANGE_TYPE type)
{
    {
        const auto hold = LockState();
        if (mItems.empty()) {
            mEmpty = true;
            return;
        }
        // Clear raises the empty flag but keeps the items. The flag is lowered before the id is
        // compared, so going to the id that is already current also ends the empty state.
        mEmpty = false;
        const NListItem* current = CurrentItem();
        if (current != nullptr && current->mId == id) {
            return;
        }
    }
    SelectById(id, type);
}

void NListParam::MoveToNext(bool /*wrap*/)
{
    // This tests the flag and not the item count, so after Clear nothing moves although the items
    // are still there.
    if (IsEmpty()) {
        return;
    }
    SelectNext([](const NListItem& item) { return item.mSelectable.load(); }, ITEM_SELECTED);
    UpdateLinkedValue();
}

int NListParam::GetId() const
{
    const auto hold = LockState();
    const NListItem* current = CurrentItem();
    // Without a current item the id reads as 0, which an item may also carry; GetListItem(-1)
    // tells the two apart.
    return current != nullptr ? current->mId.load() : 0;
}

std::string NListParam::GetLabel() const
{
    const auto hold = LockState();
    const NListItem* current = CurrentItem();
    if (mEmpty || current == nullptr) {
        return {};
    }
    return current->GetLabel();
}

std::shared_ptr<NListItem> NListParam::GetListItem(int n) const
{
    const auto hold = LockState();
    if (n < 0) {
        const bool current = CurrentItem() != nullptr;
        return current ? mItems[mCurrentPosition] : nullptr;
    }
    if (n >= static_cast<int>(mItems.size())) {
        return nullptr;
    }
    return mItems[n];
}

int NListParam::GetItemCount() const
{
    const auto hold = LockState();
    return static_cast<int>(mItems.size());
}

int NListParam::GetCurrentIndex() const
{
    const auto hold = LockState();
    return mCurrentIndex;
}

// A valid current id of 65 gives "A". The outer lock keeps validity and id on the same item.
std::string NListParam::ToChar() const
{
    const auto hold = LockState();
    if (!IsValid()) {
        return "?";
    }
    return std::string(1, static_cast<char>(GetId()));
}

// Judged from the current item each time and not from the stored flag, so a flag set by Clear or
// by a stream read has no effect on this answer.
bool NListParam::IsValid() const
{
    const auto hold = LockState();
    const NListItem* current = CurrentItem();
    return current != nullptr && current->mSelectable;
}

bool NListParam::IsSetToDefault() const
{
    const auto hold = LockState();
    return GetId() == mDefaultId;
}

void NListParam::ResetToDefault()
{
    int32_t defaultId = 0;
    {
        const auto hold = LockState();
        defaultId = mDefaultId;
    }
    GoToID(defaultId, ITEM_SELECTED);
}

std::string NListParam::GetDefaultToString() const
{
    const auto hold = LockState();
    return std::to_string(mDefaultId);
}

void NListParam::SetValueAsString(std::string text, bool, void*, bool)
{
    // Text without a leading number gives 0 and so asks for the item with id 0. An id that no item
    // has leaves the selection alone.
    const int id = TextToInt(text);
    bool select = false;
    {
        const auto hold = LockState();
        mEmpty = mItems.empty();
        select = !mEmpty && GetId() != id;
    }
    if (select) {
        SelectById(id, ITEM_SELECTED);
    }
    // Left raised: the holder's next NotifyObservers() announces the text once more.
    mHint = nullptr;
    mChanged = true;
}

void NListParam::SetDefaultValueAsString(std::string text)
{
    const int32_t defaultId = TextToInt(text);
    const auto hold = LockState();
    mDefaultId = defaultId;
}

void NListParam::UpdateFromLink()
{
    const auto* twin = dynamic_cast<const NListParam*>(EnabledLink());
    if (twin == nullptr) {
        return;
    }
    {
        const auto hold = LockState();
        // The selection below ends in UpdateLinkedValue, which would call the twin and have it
        // read this list in turn. Lowering this side's flag stops the echo; it is raised again
        // once the selection is done.
        mLinkEnabled = false;
    }
    GoToID(twin->GetId(), ITEM_SELECTED);
    const auto hold = LockState();
    mLinkEnabled = true;
}

void NListParam::AutoEnableLink()
{
    const auto* twin = dynamic_cast<const NListParam*>(mLink.load());
    // A twin that is not a list counts as unequal, which switches the link off on both sides.
    ApplyAutoLink(twin != nullptr && twin->GetId() == GetId());
}

void NListParam::WriteObject(std::shared_ptr<NUtils::NOutputStream> stream)
{
    Header header;
    int32_t index = 0;
    {
        const auto hold = LockState();
        header = SnapshotHeader();
        index = mCurrentIndex;
    }
    // The lock covers only the snapshot, so a slow stream does not hold up other users of the
    // list.
    WriteHeader(*stream, header);
    WriteInt32(*stream, index);
}

void NListParam::ReadObject(std::shared_ptr<NUtils::NInputStream> stream)
{
    // Both parts are read before anything is applied: if the stream throws, the list keeps its
    // former state.
    const Header header = ReadHeader(*stream);
    const int32_t index = ReadInt32(*stream);
    const auto hold = LockState();
    ApplyHeader(header);
    mCurrentIndex = index;
}

void NListParam::UpdateObserver(NObservable*, void*)
{
}
