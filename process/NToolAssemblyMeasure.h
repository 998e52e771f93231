#pragma once

#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIStringParam.h"
#include "process/NToolAssemblyMeasureLink.h"
#include "utils/NObserver.h"

#include <memory>
#include <string>
#include <vector>

// A dimension derived from the tools of an assembly: "Abs" (one tool dimension),
// "Diff(A-B)", "Diff(B-A)" (the difference of two) or "Equ" (the first made equal to
// the second). It follows its dimensions, and an edit of its value is written back.
class NToolAssemblyMeasure : public NObserver {
public:
    // index: the occurrence among the "Measure" groups of the assembly.
    NToolAssemblyMeasure(std::string type, unsigned index);
    NToolAssemblyMeasure(const NToolAssemblyMeasure&) = delete;
    NToolAssemblyMeasure& operator=(const NToolAssemblyMeasure&) = delete;
    ~NToolAssemblyMeasure() override;

    NToolAssemblyMeasureLink* CreateToolDimenstionData(std::string name);
    void UpdateMeasure();
    void UpdateObserver(NObservable* source, void* hint) override;

    NUtils::NParamGroup mGroup{"Measure"};
    NUIStringParam mLabel;
    NStringParam mType;
    // Never stored; named and shown once the label arrives.
    NUIDoubleParam mValue;
    std::vector<std::unique_ptr<NToolAssemblyMeasureLink>> mLinks;

private:
    double LinkValue(size_t n) const { return mLinks[n]->GetValue(); }
    void RefreshAbsDefault();
    void WriteBack();
};
