#pragma once

#include "params/NUIIntParam.h"
#include "utils/NObserver.h"

#include <cstdint>

// An operator integer whose value lives in one variable of the core's unpacked
// setup record. Binding takes the variable's value; every later valid change is
// written back and stored with the setup record (worker command 18). Editing needs
// the Tech user level.
class NTracerIntParam : public NUIIntParam, public NObserver {
public:
    NTracerIntParam();
    ~NTracerIntParam() override;

    void SetCPointer(unsigned char* variable);
    void SetCPointer(unsigned short* variable);
    void SetCPointer(signed char* variable);
    void SetCPointer(short* variable);
    // The machine's 32-bit size offsets.
    void SetCPointer(int* variable);

    // The write-back. It may throw the worker's error when the setup could not be
    // stored.
    void UpdateObserver(NObservable* source, void* hint) override;

    uint8_t* mU8 = nullptr;
    uint16_t* mU16 = nullptr;
    uint32_t* mU32 = nullptr;
    int8_t* mS8 = nullptr;
    int16_t* mS16 = nullptr;
    int32_t* mS32 = nullptr;

private:
    void Bind(int32_t value);
};
