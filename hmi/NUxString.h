#pragma once

#include "DataWidget_types.h"
#include "hmi/NUxInput.h"
#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NParam;
class NStringParam;

// A text parameter as a UxDataString widget; input on "Value" only.
class NUxString : public UxDataString, public NObserver {
public:
    NUxString() = default;
    // Binds the parameter (null: unbound) under the URI prefix; sends nothing.
    NUxString(NStringParam* param, std::string prefix, NUxInput input);
    // A copy of the record and the parameter pointer, registered nowhere.
    NUxString(const NUxString& other);
    // Binds this wrapper to the other's parameter under the other's prefix.
    NUxString& operator=(const NUxString& other);
    ~NUxString() override;

    void Initialize(std::string widgetId);
    void UpdateObserver(NObservable* source, void* hint) override;

    // The record as it is now, taken under the wrapper's lock.
    UxDataString Record() const;
    NStringParam* GetParam() const { return mParam; }
    static std::string ShownValue(const NParam& param);

private:
    void Bind();

    NStringParam* mParam = nullptr;
    std::string mPrefix;
    // Whether the operator may set the value, and from which level.
    NUxInput mInput = NUxInput::OutputOnly();
    bool mRegistered = false;
    bool mWatchesLevel = false;
    // Notifications arrive on any thread that changes the parameter or the level.
    mutable std::mutex mLock;
};
