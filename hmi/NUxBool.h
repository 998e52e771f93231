#pragma once

#include "DataWidget_types.h"
#include "hmi/NUxInput.h"
#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NBoolParam;
class NParam;

// A flag parameter as a UxDataBool widget. The UX server's input arrives on
// "Value" only; the other fields are shown, never taken from outside.
class NUxBool : public UxDataBool, public NObserver {
public:
    NUxBool() = default;
    // Binds the parameter (null: unbound) under the URI prefix; sends nothing.
    NUxBool(NBoolParam* param, std::string prefix, NUxInput input);
    // A copy of the record and the parameter pointer, registered nowhere.
    NUxBool(const NUxBool& other);
    // Binds this wrapper to the other's parameter under the other's prefix.
    NUxBool& operator=(const NUxBool& other);
    ~NUxBool() override;

    void Initialize(std::string widgetId);
    void UpdateObserver(NObservable* source, void* hint) override;

    // The record as it is now, taken under the wrapper's lock.
    UxDataBool Record() const;
    NBoolParam* GetParam() const { return mParam; }
    static std::string ShownValue(const NParam& param);

private:
    void Bind();

    NBoolParam* mParam = nullptr;
    std::string mPrefix;
    // Whether the operator may set the value, and from which level.
    NUxInput mInput = NUxInput::OutputOnly();
    bool mRegistered = false;
    bool mWatchesLevel = false;
    // Notifications arrive on any thread that changes the parameter or the level.
    mutable std::mutex mLock;
};
