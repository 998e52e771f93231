#pragma once

#include "utils/NLogSource.h"
#include "utils/NWLanguage.h"

#include <atomic>

class NObservable;

// Keeps a calibration or offset entry outside its limits out of the tracer-bound
// parameters: the parameter takes the value its setup-record field holds again (the
// field itself is never touched by an invalid entry), and the refusal is logged and,
// once armed, thrown to whoever made the entry, so that the operator sees why the
// value did not change. Unarmed while the stored settings are loaded, where a bad
// value in a file must not stop the start-up.
class NTracerValueGuard : public NUtils::NWLanguage {
public:
    NTracerValueGuard();

    // Looks at a parameter that has just changed; throws VALUE_OUT_OF_RANGE when armed
    // and the entry was refused.
    void Check(NObservable* source) const;

    std::atomic<bool> mArmed{true};

private:
    NLogSource mLogSource{"MachineValues"};
};
