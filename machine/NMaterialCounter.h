#pragma once

#include "params/NParamGroup.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObservable.h"
#include "utils/NObserver.h"

#include <string>

// The counts of one lens material: stopped, recut and full cycles, their total time
// and the average time of a full cycle. The group "counters" (all but the average)
// is what the material counter file stores. A reset ("Reset" set to 0) clears the
// counts and tells the counter's own observers.
class NMaterialCounter : public NObserver, public NObservable {
public:
    explicit NMaterialCounter(const std::string& name);
    ~NMaterialCounter() override;
    NMaterialCounter(const NMaterialCounter&) = delete;
    NMaterialCounter& operator=(const NMaterialCounter&) = delete;

    void UpdateObserver(NObservable* source, void* hint) override;
    // TotalTime / FullCount, or 0 while either is 0.
    void UpdateAverageTime();

    NUIStringParam mName;
    NUIIntParam mStopCount;
    NUIIntParam mRecutCount;
    NUIIntParam mFullCount;
    NUIDoubleParam mTotalTime;
    NUIDoubleParam mAvgTime;
    NUIIntParam mReset;
    NUtils::NParamGroup mGroup{"counters"};
};
