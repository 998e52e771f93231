#pragma once

#include "DataWidget_types.h"
#include "utils/NObserver.h"

#include <memory>
#include <mutex>
#include <string>

class NListItem;

// One item of a selection widget, bound to its list item: label and visibility go
// out on the item URIs. Made and kept by its NUxList.
class NUxListItem : public UxDataSelectionItem, public NObserver {
public:
    NUxListItem(std::shared_ptr<NListItem> item, int position, const std::string& widgetId);
    NUxListItem(const NUxListItem&) = delete;
    NUxListItem& operator=(const NUxListItem&) = delete;
    ~NUxListItem() override;

    void UpdateObserver(NObservable* source, void* hint) override;
    // The item update, as if the item had notified.
    void Refresh();
    // The list let go of the item: it is neither read nor observed again.
    void Detach();

    NListItem* GetItem() const;
    UxDataSelectionItem Record() const;

private:
    void RefreshLocked();

    // Shared with the list: a list cleared on another thread leaves it whole until the
    // wrapper lets go.
    std::shared_ptr<NListItem> mItem;
    mutable std::mutex mLock;
};
