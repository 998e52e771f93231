/*
 * Adds text conversion, defaults and limits for doubles on top of the numeric base, whose Store
 * does the work of SetValue.
 */
#include "params/NDoubleParam.h"

NDoubleParam& NDoubleParam::operator=(const NDoubleParam& other)
{
    CopyValueState(other);
    FinishAssignment();
    return *this;
}

void NDoubleParam::Init(double defaultValue, double min, double max, std::string name)
{
    InitNumeric(defaultValue, min, max, std::move(name));
}

void NDoubleParam::SetValue(double value, bool /*force*/, void* hint, bool notify, bool updateLink)
{
    Store(value, hint, notify, updateLink);
}

void NDoubleParam::StaticSetMinValue(NDoubleParam* param, std::string text)
{
    // Parsed before the lock is taken, which then covers only the assignment.
    const double min = TextToDouble(text);
    const auto hold = param->LockState();
    param->mMin = min;
}

void NDoubleParam::StaticSetMaxValue(NDoubleParam* param, std::string text)
{
    const double max = TextToDouble(text);
    const auto hold = param->LockState();
    param->mMax = max;
}

void NDoubleParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetValue(TextToDouble(text));
}

void NDoubleParam::SetDefaultValueAsString(std::string text)
{
    const double defaultValue = TextToDouble(text);
    const auto hold = LockState();
    mDefault = defaultValue;
}

// An exact comparison of the effective value: a difference too small to be announced still counts,
// and a parameter that is not valid, reading as its default, passes.
bool NDoubleParam::IsSetToDefault() const
{
    const auto hold = LockState();
    return GetValue() == mDefault;
}

void NDoubleParam::ResetToDefault()
{
    SetValue(GetDefaultValue(), false, nullptr, true, false);
}

std::string NDoubleParam::GetDefaultToString() const
{
    // std::to_string of a double is the "%f" form.
    return std::to_string(GetDefaultValue());
}

// Six decimals only: 0.1234567 becomes "0.123457", so a value read back from this text can differ
// slightly.
std::string NDoubleParam::ToString() const
{
    double value = 0;
    {
        const auto hold = LockState();
        value = mValue;
    }
    return std::to_string(value);
}
