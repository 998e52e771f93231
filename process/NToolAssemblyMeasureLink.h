#pragma once

#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "utils/NObservable.h"
#include "utils/NObserver.h"

#include <string>

class NParam;

// The way from a measure to one tool dimension: a tool name and a dimension name, and
// once connected the dimension itself, whose changes it passes on to the measure.
class NToolAssemblyMeasureLink : public NObservable, public NObserver {
public:
    explicit NToolAssemblyMeasureLink(const std::string& name);
    NToolAssemblyMeasureLink(const NToolAssemblyMeasureLink&) = delete;
    NToolAssemblyMeasureLink& operator=(const NToolAssemblyMeasureLink&) = delete;
    ~NToolAssemblyMeasureLink() override;

    // The dimension read from its text (degrees for an angle); 0 while not connected.
    double GetValue() const;
    // Written through the dimension's text with six decimals; nothing while not
    // connected or when the number is already there.
    void SetValue(double value);
    // Called by the dimension.
    void UpdateObserver(NObservable* source, void* hint) override;

    // Made the link's dimension and observed; null disconnects.
    void Connect(NParam* target);
    // Clears the changed state and tells the observers, as a change of the dimension does.
    void Announce();
    NParam* GetTarget() const { return mTarget; }

    NParam* mTarget = nullptr;
    NUtils::NParamGroup mGroup;
    NStringParam mToolName;
    NStringParam mToolDimension;
};
