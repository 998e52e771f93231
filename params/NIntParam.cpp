/*
 * Gives a numeric parameter its integer side: conversion from and to text, limits, default and
 * reset. Texts are converted before the state lock is taken, so the lock covers just the access to
 * the fields.
 */
#include "params/NIntParam.h"

NIntParam& NIntParam::operator=(const NIntParam& other)
{
    CopyValueState(other);
    FinishAssignment();
    return *this;
}

void NIntParam::Init(int defaultValue, int min, int max, std::string name)
{
    InitNumeric(defaultValue, min, max, std::move(name));
}

void NIntParam::SetValue(int value, bool /*force*/, void* /*hint*/, bool notify)
{
    Store(value, nullptr, notify, true);
}

void NIntParam::StaticSetMinValue(NIntParam* param, std::string text)
{
    const int32_t min = TextToInt(text);
    const auto hold = param->LockState();
    // Sets the limit alone; the current value is not touched here.
    param->mMin = min;
}

void NIntParam::StaticSetMaxValue(NIntParam* param, std::string text)
{
    const int32_t max = TextToInt(text);
    const auto hold = param->LockState();
    param->mMax = max;
}

void NIntParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetValue(TextToInt(text));
}

void NIntParam::SetDefaultValueAsString(std::string text)
{
    const int32_t defaultValue = TextToInt(text);
    const auto hold = LockState();
    mDefault = defaultValue;
}

bool NIntParam::IsSetToDefault() const
{
    const auto hold = LockState();
    // A parameter without a valid value counts as being at its default.
    return !mValid || mValue == mDefault;
}

void NIntParam::ResetToDefault()
{
    // Goes through SetValue, so a reset is stored the same way as any other new value.
    SetValue(GetDefaultValue());
}

std::string NIntParam::GetDefaultToString() const
{
    return std::to_string(GetDefaultValue());
}

std::string NIntParam::ToString() const
{
    bool valid = false;
    int32_t value = 0;
    {
        // Both fields are copied under one lock so that they belong together; the text is built
        // after it is released.
        const auto hold = LockState();
        valid = mValid;
        value = mValue;
    }
    // A question mark stands for a value that is not valid, so the result is not always a number.
    return valid ? std::to_string(value) : "?";
}
