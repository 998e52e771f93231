/*
 * Keeps a scaled real and an integer variable in step: binding loads the variable, and each later
 * valid change writes the product back, storing the setup only if a bound variable differed.
 */
#include "tracer/NScaledTracerIntParam.h"

#include "tracer/TracerBinding.h"

NScaledTracerIntParam::NScaledTracerIntParam(double scale) : mScale(scale)
{
    mAccessLevel = 1;
}

NScaledTracerIntParam::~NScaledTracerIntParam()
{
    RemoveObserver(this);
}

void NScaledTracerIntParam::SetCPointer(int* variable)
{
    mS32 = variable;
    SetValue(static_cast<double>(*variable) / mScale);
    // At the first binding the observer joins after the load, so loading writes nothing back.
    RemoveObserver(this);
    AddObserver(this);
}

void NScaledTracerIntParam::UpdateObserver(NObservable*, void*)
{
    // An invalid entry keeps the core's value (see NTracerIntParam).
    if (!IsValid()) {
        return;
    }
    const double value = GetValue() * mScale;
    const uint32_t unsignedBits = TracerBinding::ToUnsigned(value);
    const auto signedBits = static_cast<uint32_t>(TracerBinding::ToSigned(value));
    if (TracerBinding::WriteFirstDiffering(mU8, mU16, mU32, mS8, mS16, mS32, unsignedBits, signedBits)) {
        TracerBinding::StoreSetup();
    }
}
