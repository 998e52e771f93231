#pragma once

#include "DataWidget_types.h"
#include "hmi/NUxListItem.h"
#include "hmi/NUxInput.h"
#include "utils/NObserver.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NListParam;
class NParam;

// A list-choice parameter as a UxDataSelection widget with one item record per
// list item. The operator's choice comes back as the item's id on "Value".
//
// The item wrappers follow the list: when the list is cleared they let go of its
// items without reading them again, and items added later get wrappers of their
// own, so that no wrapper ever refers to an item the list has deleted.
class NUxList : public UxDataSelection, public NObserver {
public:
    NUxList(NListParam* param, std::string prefix, NUxInput input);
    // The record and the parameter pointer, registered nowhere and holding no item
    // wrappers of its own.
    NUxList(const NUxList& other);
    NUxList& operator=(const NUxList&) = delete;
    ~NUxList() override;

    void Initialize(std::string widgetId);
    void UpdateObserver(NObservable* source, void* hint) override;

    UxDataSelection Record() const;
    NListParam* GetParam() const { return mParam; }
    size_t CountItemWrappers() const;
    static std::string ShownValue(const NParam& param);

private:
    // Wrappers for the items at and after the first position not yet wrapped.
    void WrapNewItems();

    NListParam* mParam;
    NUxInput mInput = NUxInput::OutputOnly();
    std::string mWidgetId;
    // The "Value" URI registered with the input broker; empty while none is.
    std::string mValueUri;
    std::vector<std::unique_ptr<NUxListItem>> mItemWrappers;
    bool mRegistered = false;
    mutable std::mutex mLock;
};
