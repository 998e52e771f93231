#include "tracer/NTracerIntParam.h"

#include "tracer/TracerBinding.h"

NTracerIntParam::NTracerIntParam()
{
    mAccessLevel = 1;
}

NTracerIntParam::~NTracerIntParam()
{
    RemoveObserver(this);
}

void NTracerIntParam::SetCPointer(unsigned char* variable)
{
    mU8 = variable;
    Bind(*variable);
}

void NTracerIntParam::SetCPointer(unsigned short* variable)
{
    mU16 = variable;
    Bind(*variable);
}

void NTracerIntParam::SetCPointer(signed char* variable)
{
    mS8 = variable;
    Bind(*variable);
}

void NTracerIntParam::SetCPointer(short* variable)
{
    mS16 = variable;
    Bind(*variable);
}

void NTracerIntParam::SetCPointer(int* variable)
{
    mS32 = variable;
    Bind(*variable);
}

void NTracerIntParam::Bind(int32_t value)
{
    SetValue(value);
    // Only now: taking the variable's value must not store the setup.
    RemoveObserver(this);
    AddObserver(this);
}

void NTracerIntParam::UpdateObserver(NObservable*, void*)
{
    // An entry outside the limits would fall back to the default and overwrite a
    // calibrated value for good; the core keeps its value instead.
    if (!IsValid()) {
        return;
    }
    const int32_t value = GetValue();
    const auto bits = static_cast<uint32_t>(value);
    if (TracerBinding::WriteFirstDiffering(mU8, mU16, mU32, mS8, mS16, mS32, bits, bits)) {
        TracerBinding::StoreSetup();
    }
}
