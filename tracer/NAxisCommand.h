#pragma once

#include "tracer/NPartCommand.h"

#include <string>

class NAxisPart;

// What every command of an axis shares: the axis it moves, the axis class named in
// its errors, its time-out and its two error ids of the axis text table. The hooks
// an axis does not use are empty.
class NAxisCommand : public NPartCommand {
public:
    struct Definition {
        const char* mTextKey;
        int mTimeoutMs;
        const char* mDoError;
        const char* mTimeoutError;
    };

    NAxisCommand(NAxisPart* axis, std::string partClass, const Definition& definition);

    void InitIfNeeded() override {}
    void PostExecution() override {}
    void CheckIsDone() override {}
    void ExecuteStop() override {}
    int GetTimeoutValueMS() override { return mDefinition.mTimeoutMs; }
    std::string GetParentPartName() override { return mPartClass; }
    NUtils::NWStringVar GetErrorStringVar() const override;
    NUtils::NWStringID GetDoError() override;
    NUtils::NWStringID GetTimeoutError() override;

protected:
    NAxisPart* mAxis;
    std::string mPartClass;
    Definition mDefinition;
};
