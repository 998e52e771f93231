#pragma once

#include "DataWidget_types.h"
#include "hmi/NUxInput.h"
#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NParam;
class NDoubleParam;

// A double parameter as a UxDataDouble widget; input on "Value" only.
class NUxDouble : public UxDataDouble, public NObserver {
public:

    // Binds the parameter (null: unbound) under the URI prefix; sends nothing.
    NUxDouble(NDoubleParam* param, std::string prefix, NUxInput input);
    // A copy of the record and the parameter pointer, registered nowhere.
    NUxDouble(const NUxDouble& other);
    NUxDouble& operator=(const NUxDouble&) = delete;
    ~NUxDouble() override;

    void Initialize(std::string widgetId);
    void UpdateObserver(NObservable* source, void* hint) override;

    // The value the next notification of the parameter is compared with, set under the
    // wrapper's lock and sent nowhere.
    void SetShownValue(double value);
    // The record as it is now, taken under the wrapper's lock.
    UxDataDouble Record() const;
    NDoubleParam* GetParam() const { return mParam; }
    static std::string ShownValue(const NParam& param);

private:
    void Bind();

    NDoubleParam* mParam = nullptr;
    std::string mPrefix;
    // Whether the operator may set the value, and from which level.
    NUxInput mInput = NUxInput::OutputOnly();
    bool mRegistered = false;
    bool mWatchesLevel = false;
    // Notifications arrive on any thread that changes the parameter or the level.
    mutable std::mutex mLock;
};
