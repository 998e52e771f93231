#pragma once

#include "utils/NObservable.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// One choice of a list parameter: the label shown, an image reference (a text holding
// ".svg" is shown as the item's picture), the id that is stored and compared, and
// whether it may be chosen. The owner's data pointer is not owned.
class NListItem : public NObservable {
public:
    NListItem(std::string label, std::string imageData, int id, bool selectable = true, void* data = nullptr);
    // A detached copy with no observers; its key text is the one character of the key code.
    NListItem(const NListItem& other);
    NListItem& operator=(const NListItem&) = delete;
    ~NListItem() override;

    // Tells the item's observers when the text differs. The label is the one field a
    // page may change while other threads show it: it goes through the item's lock.
    void SetLabel(const std::string& text);
    std::string GetLabel() const;

    // Takes the other's label, image, id, selectable, data and visible, telling nobody:
    // the caller announces the change.
    void AssignChoice(const NListItem& other);

    // Label, image, id, selectable, data and visible all equal.
    bool SameChoiceAs(const NListItem& other) const;

    std::string mLabel;
    std::string mImageData;
    std::string mKeyText;
    int32_t mKeyCode = -1;
    // The id, whether the item may be chosen and whether it is shown: owners change them
    // directly on their threads while the page's binding reads them on its own, so each
    // is an atomic. Owners tell the item's observers of a change of visibility with the
    // hint 3.
    std::atomic<int32_t> mId;
    std::atomic<bool> mSelectable;
    void* mData;
    std::atomic<bool> mVisible;

private:
    mutable std::mutex mLabelLock;
};
