#pragma once

#include "params/NListItem.h"
#include "params/NParam.h"
#include "utils/NObserver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A choice of one item out of an ordered, owned set. Its value is the id of the current
// item. Unlike the other parameters it tells its observers what kind of change happened:
// the hint carries a CHANGE_TYPE (HintOf / ChangeTypeOf convert).
class NListParam : public NParam, public NObserver {
public:
    enum CHANGE_TYPE {
        LIST_CLEARED = 3,
        FIRST_ITEM_ADDED = 4,
        ITEM_SELECTED = 5,
        ITEM_ADDED = 7,
        LIST_INITIALISED = 10,
    };
    static void* HintOf(int changeType) { return reinterpret_cast<void*>(static_cast<intptr_t>(changeType)); }
    static int ChangeTypeOf(const void* hint) { return static_cast<int>(reinterpret_cast<intptr_t>(hint)); }

    NListParam() : NListParam(LIST_PARAM) {}
    ~NListParam() override;
    // With the same choices only the selection moves; otherwise the items are rebuilt as
    // copies. Name, link, default id and observers stay.
    NListParam& operator=(const NListParam& other);

    // Takes ownership. The first item of an empty list becomes current and gives the
    // default id; the set flag is not raised.
    NListItem* AddItem(std::unique_ptr<NListItem> item);
    NListItem* AddItem(std::string label, std::string imageData, int id, bool selectable = true,
                       void* data = nullptr);
    void ClearItems();
    // Deletes the items without telling anybody; flags and default id stay.
    void NoLeak();

    // Walks forward from the current item, wrapping, to the first item with the id. The
    // current id, or an id no item has, notifies nobody; a walk still updates the link.
    void GoToID(int id, CHANGE_TYPE type = ITEM_SELECTED);
    // The next selectable item, wrapping; nothing while the list is empty.
    void MoveToNext(bool wrap = true);

    int GetId() const;
    std::string GetLabel() const;
    // n >= 0: the item at n or null; n < 0: the current item or null. The item is
    // shared: it stays whole for its holder when another thread clears the list.
    std::shared_ptr<NListItem> GetListItem(int n) const;
    int GetItemCount() const;
    int GetCurrentIndex() const;
    // "?" when not valid, else the current id taken as a character code.
    std::string ToChar() const;

    bool IsValid() const override;
    void SetValueAsString(std::string text, bool force, void* hint, bool notify) override;
    void SetDefaultValueAsString(std::string text) override;
    bool IsSetToDefault() const override;
    void ResetToDefault() override;
    std::string GetDefaultToString() const override;
    std::string ToString() const override { return std::to_string(GetId()); }
    // Takes the twin's current id, not its default id.
    void UpdateFromLink() override;
    void AutoEnableLink() override;

    // The index of the current item only; a read records it without moving the selection.
    void WriteObject(std::shared_ptr<NUtils::NOutputStream> stream) override;
    void ReadObject(std::shared_ptr<NUtils::NInputStream> stream) override;

    // A change of an item does not change the list.
    void UpdateObserver(NObservable* source, void* hint) override;

    int32_t mDefaultId = 0;
    // Raised by the first item and by a LIST_INITIALISED selection, lowered by any other
    // selection by id; read by the owners.
    bool mInitialSelection = false;

protected:
    explicit NListParam(int type) : NParam(type, true) { mValid = false; }

private:
    static constexpr size_t FEW_ITEMS = 4;

    NListItem* Add(std::shared_ptr<NListItem> item);
    // These three under the lock.
    NListItem* CurrentItem() const;
    // The position after the current item that matches, with its counted index, or -1
    // when the walk came back to the start.
    template <typename Match>
    int Walk(Match matches, int32_t& index) const;
    void SelectAt(int position, int32_t index);

    // The walk and the selection in one step, then the announcement outside the lock.
    template <typename Match>
    bool SelectNext(Match matches, CHANGE_TYPE type);
    void SelectById(int id, CHANGE_TYPE type);
    // Detached copies of the items and the current id, taken in one step.
    std::vector<std::unique_ptr<NListItem>> CopyItems(int& currentId) const;
    bool SameChoicesAs(const std::vector<std::unique_ptr<NListItem>>& items) const;

    std::vector<std::shared_ptr<NListItem>> mItems;
    // -1: no current item (the end of the list).
    int mCurrentPosition = -1;
    int32_t mCurrentIndex = 0;
};
