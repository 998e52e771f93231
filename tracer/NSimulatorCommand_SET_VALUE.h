#pragma once

#include "tracer/NSimulatorCommand.h"

#include <cstdint>
#include <string>

class NBoolParam;
class NDoubleParam;
class NIntParam;
class NStringParam;

// Sets one parameter to a value when due; the parameter's observers hear of it on
// the simulator thread.
class NSimulatorCommand_SET_VALUE : public NSimulatorCommand {
public:
    NSimulatorCommand_SET_VALUE(std::string name, int64_t delayMs, NDoubleParam* target, double value);
    NSimulatorCommand_SET_VALUE(std::string name, int64_t delayMs, NBoolParam* target, bool value);
    NSimulatorCommand_SET_VALUE(std::string name, int64_t delayMs, NIntParam* target, int32_t value);
    NSimulatorCommand_SET_VALUE(std::string name, int64_t delayMs, NStringParam* target, std::string value);

    void Execute() override;

    // Not owned; only the one given to the constructor is set.
    NDoubleParam* mDoubleTarget = nullptr;
    NBoolParam* mBoolTarget = nullptr;
    NIntParam* mIntTarget = nullptr;
    NStringParam* mStringTarget = nullptr;
    bool mBoolValue = false;
    double mDoubleValue = 0.0;
    int32_t mIntValue = 0;
    std::string mStringValue;
};
