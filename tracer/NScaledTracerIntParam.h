#pragma once

#include "params/NUIDoubleParam.h"
#include "utils/NObserver.h"

#include <cstdint>

// An operator real over an integer variable of the core's unpacked setup record:
// core value = shown value x scale (with 100, a core value of 150 shows as 1.5).
// Otherwise as NTracerIntParam.
class NScaledTracerIntParam : public NUIDoubleParam, public NObserver {
public:
    explicit NScaledTracerIntParam(double scale);
    ~NScaledTracerIntParam() override;

    void SetCPointer(int* variable);

    // The write-back; may throw the worker's error when the setup could not be stored.
    void UpdateObserver(NObservable* source, void* hint) override;

    uint8_t* mU8 = nullptr;
    uint16_t* mU16 = nullptr;
    uint32_t* mU32 = nullptr;
    int8_t* mS8 = nullptr;
    int16_t* mS16 = nullptr;
    int32_t* mS32 = nullptr;
    double mScale;
};
