#pragma once

#include "DataWidget_types.h"
#include "hmi/NUxInput.h"
#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NParam;
class NIntParam;

// An integer parameter as a UxDataInt widget; input on "Value" only.
class NUxInteger : public UxDataInt, public NObserver {
public:
    NUxInteger() = default;
    // Binds the parameter (null: unbound) under the URI prefix; sends nothing.
    NUxInteger(NIntParam* param, std::string prefix, NUxInput input);
    // A copy of the record and the parameter pointer, registered nowhere.
    NUxInteger(const NUxInteger& other);
    // Binds this wrapper to the other's parameter under the other's prefix.
    NUxInteger& operator=(const NUxInteger& other);
    ~NUxInteger() override;

    void Initialize(std::string widgetId);
    void UpdateObserver(NObservable* source, void* hint) override;

    // The value the next notification of the parameter is compared with, set under the
    // wrapper's lock and sent nowhere.
    void SetShownValue(int value);
    // The record as it is now, taken under the wrapper's lock.
    UxDataInt Record() const;
    NIntParam* GetParam() const { return mParam; }
    static std::string ShownValue(const NParam& param);

private:
    void Bind();

    NIntParam* mParam = nullptr;
    std::string mPrefix;
    // Whether the operator may set the value, and from which level.
    NUxInput mInput = NUxInput::OutputOnly();
    bool mRegistered = false;
    bool mWatchesLevel = false;
    // Notifications arrive on any thread that changes the parameter or the level.
    mutable std::mutex mLock;
};
