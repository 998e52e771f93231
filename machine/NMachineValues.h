#pragma once

#include "machine/NTracerValueGuard.h"
#include "params/NParamGroup.h"
#include "params/NUIButtonParam.h"
#include "tracer/NTracerDoubleParam.h"
#include "tracer/NTracerIntParam.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <vector>

// The tracer's calibration and bias values and the buttons of the bias tests and the
// carriage moves. Every value is bound to one field of the tracer core's setup
// record: it shows the core's value, and a change goes into the core and, through
// the tracer worker, into "setup/Setup.dat". No XML file holds them. An entry outside
// a value's limits is refused and the value keeps what the core holds.
class NMachineValues : public NUtils::NWLanguage, public NUtils::NParamGroup {
public:
    // Needs an initialised tracer core: the values take the record's fields.
    NMachineValues();
    ~NMachineValues() override;

    void InitFrameBiasGroup();
    void InitPatternBiasGroup();

    // Every value read again from the core variable it is bound to; nothing is
    // written back.
    void RefreshFromCore();

    // Marks the tree changed and refuses entries outside the limits.
    void UpdateObserver(NObservable* source, void* hint) override;

    // In creation order; the calibration state refreshes them from the core.
    std::vector<NTracerIntParam*> mTracerIntParams;
    std::vector<NTracerDoubleParam*> mTracerDoubleParams;

    NUtils::NParamGroup mCalibration{"Calibration"};
    NUtils::NParamGroup mFrameBias{"FrameBias"};
    NUtils::NParamGroup mPatternBias{"PatternBias"};
    NUtils::NParamGroup mRLMovement{"RLMovement"};

    NTracerValueGuard mGuard;

private:
    template <typename Field>
    NTracerIntParam* AddInt(NUtils::NParamGroup& group, const char* name, int defaultValue, int min, int max,
                            Field* field);
    NTracerDoubleParam* AddDouble(const char* name, double defaultValue, float* field, unsigned precision);
    void AddButton(NUtils::NParamGroup& group, const char* name, const char* action);

    std::vector<std::unique_ptr<NTracerIntParam>> mInts;
    std::vector<std::unique_ptr<NTracerDoubleParam>> mDoubles;
    std::vector<std::unique_ptr<NUIButtonParam>> mButtons;
};
