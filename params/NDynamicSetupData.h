#pragma once

#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NParam;

// One named value of a dynamic setup file, held as text with a default text. A linked
// item follows its parameter: every change of the parameter rewrites the value text
// and raises the changed flag, which the file's save lowers. The parameter is not
// owned and must outlive the item.
class NDynamicSetupData : public NObserver {
public:
    // Linked to p, reading its value and default.
    explicit NDynamicSetupData(NParam* p);
    // Unlinked, as read from a file: empty value and default.
    explicit NDynamicSetupData(std::string name);
    NDynamicSetupData(const NDynamicSetupData&) = delete;
    NDynamicSetupData& operator=(const NDynamicSetupData&) = delete;
    ~NDynamicSetupData() override;

    // With push the item's texts go into p; without, p's texts into the item. Throws
    // when the item is linked already or p has another name.
    void LinkParam(NParam* p, bool push);
    void UpdateObserver(NObservable* source, void* hint) override;

    const std::string& GetName() const { return mName; }
    NParam* GetParam() const { return mParam; }
    // Value text and changed flag are written by whatever thread changes the parameter
    // while the save thread reads them: both go through the item's lock.
    std::string GetValue() const;
    void SetValue(const std::string& value);
    std::string GetDefault() const;
    void SetDefault(const std::string& value);
    bool IsChanged() const;
    void SetChanged(bool changed);
    // The value for the file; the changed flag goes down in the same step, so a
    // change made after it is never lost.
    std::string TakeValueForSave();

    // An item's default text is in the form of its value text, as a file holds it: an
    // angle's in degrees, although the parameter keeps its own default text in radians.
    static std::string DefaultAsFileText(const NParam* p);
    static void SetDefaultFromFileText(NParam* p, const std::string& text);

    // Marks the item for deletion during a structure update.
    bool mMarked = false;

private:
    std::string mName;
    std::string mValue;
    std::string mDefault;
    NParam* mParam = nullptr;
    bool mChanged = false;
    mutable std::mutex mLock;
};
