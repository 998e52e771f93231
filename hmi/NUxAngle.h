#pragma once

#include "DataWidget_types.h"
#include "hmi/NUxInput.h"
#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NParam;
class NAngleParam;

// An angle parameter as a UxDataDouble widget in degrees: value and limits go out in
// degrees, the default in the radians it is stored in. Input on "Value" only (degrees).
class NUxAngle : public UxDataDouble, public NObserver {
public:

    // Binds the parameter (null: unbound) under the URI prefix; sends nothing.
    NUxAngle(NAngleParam* param, std::string prefix, NUxInput input);
    // A copy of the record and the parameter pointer, registered nowhere.
    NUxAngle(const NUxAngle& other);
    NUxAngle& operator=(const NUxAngle&) = delete;
    ~NUxAngle() override;

    void Initialize(std::string widgetId);
    void UpdateObserver(NObservable* source, void* hint) override;

    // The record as it is now, taken under the wrapper's lock.
    UxDataDouble Record() const;
    NAngleParam* GetParam() const { return mParam; }
    static std::string ShownValue(const NParam& param);

private:
    void Bind();

    NAngleParam* mParam = nullptr;
    std::string mPrefix;
    // Whether the operator may set the value, and from which level.
    NUxInput mInput = NUxInput::OutputOnly();
    bool mRegistered = false;
    bool mWatchesLevel = false;
    // Notifications arrive on any thread that changes the parameter or the level.
    mutable std::mutex mLock;
};
