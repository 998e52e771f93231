/*
 * Binds a parameter to a float and, by observing itself, writes later valid changes back and
 * stores the setup.
 */
#include "tracer/NTracerDoubleParam.h"

#include "tracer/TracerBinding.h"

NTracerDoubleParam::NTracerDoubleParam()
{
    mAccessLevel = 1;
}

NTracerDoubleParam::~NTracerDoubleParam()
{
    RemoveObserver(this);
}

void NTracerDoubleParam::SetCPointer(float* variable)
{
    mFloat = variable;
    SetValue(static_cast<double>(*variable));
    // Removing first keeps a second binding from registering the observer twice. The pointer must
    // not be null, as it was read above.
    RemoveObserver(this);
    AddObserver(this);
}

void NTracerDoubleParam::UpdateObserver(NObservable*, void*)
{
    // An invalid entry keeps the core's value (see NTracerIntParam).
    if (!IsValid()) {
        return;
    }
    const double value = GetValue();
    if (TracerBinding::WriteIfDiffers(mFloat, value) || TracerBinding::WriteIfDiffers(mDouble, value)) {
        TracerBinding::StoreSetup();
    }
}
