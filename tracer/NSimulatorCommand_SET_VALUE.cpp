/*
 * Carries one parameter change from the moment it is queued until it falls due. The overload
 * chosen by the target's type stores one pointer with its value, and the other three pointers keep
 * the null they start with. Execute finds the parameter to set by looking for the pointer that is
 * not null, so no separate type tag is kept. The target is used only then, so it must outlive the
 * delay.
 */
#include "tracer/NSimulatorCommand_SET_VALUE.h"

#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"

NSimulatorCommand_SET_VALUE::NSimulatorCommand_SET_VALUE(std::string name, int64_t delayMs, NDoubleParam* target,
                                                         double value)
    : NSimulatorCommand(std::move(name), delayMs), mDoubleTarget(target), mDoubleValue(value)
{
}

NSimulatorCommand_SET_VALUE::NSimulatorCommand_SET_VALUE(std::string name, int64_t delayMs, NBoolParam* target,
                                                         bool value)
    : NSimulatorCommand(std::move(name), delayMs), mBoolTarget(target), mBoolValue(value)
{
}

NSimulatorCommand_SET_VALUE::NSimulatorCommand_SET_VALUE(std::string name, int64_t delayMs, NIntParam* target,
                                                         int32_t value)
    : NSimulatorCommand(std::move(name), delayMs), mIntTarget(target), mIntValue(value)
{
}

NSimulatorCommand_SET_VALUE::NSimulatorCommand_SET_VALUE(std::string name, int64_t delayMs, NStringParam* target,
                                                         std::string value)
    : NSimulatorCommand(std::move(name), delayMs), mStringTarget(target), mStringValue(std::move(value))
{
}

// A command built with a null target passes through all four tests and changes nothing.
void NSimulatorCommand_SET_VALUE::Execute()
{
    if (mBoolTarget != nullptr) {
        mBoolTarget->SetValue(mBoolValue);
    }
    if (mDoubleTarget != nullptr) {
        mDoubleTarget->SetValue(mDoubleValue);
    }
    if (mIntTarget != nullptr) {
        mIntTarget->SetValue(mIntValue);
    }
    if (mStringTarget != nullptr) {
        mStringTarget->SetValue(mStringValue);
    }
}
