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
    param->mMin = TextToInt(text);
}

void NIntParam::StaticSetMaxValue(NIntParam* param, std::string text)
{
    param->mMax = TextToInt(text);
}

void NIntParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetValue(TextToInt(text));
}

void NIntParam::SetDefaultValueAsString(std::string text)
{
    mDefault = TextToInt(text);
}

bool NIntParam::IsSetToDefault() const
{
    return !mValid || mValue == mDefault;
}

void NIntParam::ResetToDefault()
{
    SetValue(mDefault);
}

std::string NIntParam::GetDefaultToString() const
{
    return std::to_string(mDefault);
}

std::string NIntParam::ToString() const
{
    return mValid ? std::to_string(mValue) : "?";
}
