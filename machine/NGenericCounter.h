#pragma once

#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <string>

// One trace counter: a name and a count, reset by setting "Reset" to 0. Only the
// count is stored; its name is the counter's name with every blank as "_",
// followed by "Count" ("Metal-Wrap Frames" counts in Metal-Wrap_FramesCount).
class NGenericCounter : public NUtils::NWLanguage, public NObserver {
public:
    explicit NGenericCounter(const std::string& name);
    ~NGenericCounter() override;
    NGenericCounter(const NGenericCounter&) = delete;
    NGenericCounter& operator=(const NGenericCounter&) = delete;

    void UpdateObserver(NObservable* source, void* hint) override;
    // One more, through the integer setter.
    void Increment();

    static std::string CountName(const std::string& name);

    NUIStringParam mName;
    NUIIntParam mCount;
    NUIIntParam mReset;
};
