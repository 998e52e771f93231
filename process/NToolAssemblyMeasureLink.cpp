/*
 * Observes one tool dimension for a measure: a change of the dimension arrives in UpdateObserver
 * and goes out again through Announce, while values cross in both directions as text. Connect
 * decides which dimension is observed, and the destructor uses it too.
 */
#include "process/NToolAssemblyMeasureLink.h"

#include "params/NParam.h"

#include <cstdio>
#include <cstdlib>

NToolAssemblyMeasureLink::NToolAssemblyMeasureLink(const std::string& name) : mGroup(name)
{
    mToolName.Init("", "toolName");
    mToolDimension.Init("", "toolDimension");
    mGroup.Add(&mToolName);
    mGroup.Add(&mToolDimension);
}

NToolAssemblyMeasureLink::~NToolAssemblyMeasureLink()
{
    // The dimension would otherwise keep a pointer to a destroyed observer. It is dereferenced
    // here, so it must still exist or have been disconnected before.
    Connect(nullptr);
}

void NToolAssemblyMeasureLink::Connect(NParam* target)
{
    if (mTarget != nullptr) {
        mTarget->RemoveObserver(this);
    }
    mTarget = target;
    if (mTarget != nullptr) {
        mTarget->AddObserver(this);
    }
}

double NToolAssemblyMeasureLink::GetValue() const
{
    return mTarget != nullptr ? std::strtod(mTarget->ToString().c_str(), nullptr) : 0.0;
}

void NToolAssemblyMeasureLink::SetValue(double value)
{
    // The comparison is exact, without a tolerance; an equal number ends here and causes no
    // further write to the dimension.
    if (mTarget == nullptr || value == GetValue()) {
        return;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%f", value);
    mTarget->SetValueAsString(text, false, nullptr, true);
}

void NToolAssemblyMeasureLink::Announce()
{
    // Every observer is told, whether or not a change was raised before.
    mHint = nullptr;
    mChanged = true;
    NotifyObservers(this, nullptr);
}

void NToolAssemblyMeasureLink::UpdateObserver(NObservable* /*source*/, void* /*hint*/)
{
    Announce();
}
