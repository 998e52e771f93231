#pragma once

#include "params/NUIDoubleParam.h"
#include "utils/NObserver.h"

// An operator real whose value lives in one float variable of the core's unpacked
// setup record; otherwise as NTracerIntParam.
class NTracerDoubleParam : public NUIDoubleParam, public NObserver {
public:
    NTracerDoubleParam();
    ~NTracerDoubleParam() override;

    void SetCPointer(float* variable);

    // The write-back; may throw the worker's error when the setup could not be stored.
    void UpdateObserver(NObservable* source, void* hint) override;

    float* mFloat = nullptr;
    double* mDouble = nullptr;
};
