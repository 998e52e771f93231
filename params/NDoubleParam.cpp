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
    param->mMin = TextToDouble(text);
}

void NDoubleParam::StaticSetMaxValue(NDoubleParam* param, std::string text)
{
    param->mMax = TextToDouble(text);
}

void NDoubleParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetValue(TextToDouble(text));
}

void NDoubleParam::SetDefaultValueAsString(std::string text)
{
    mDefault = TextToDouble(text);
}

bool NDoubleParam::IsSetToDefault() const
{
    return GetValue() == mDefault;
}

void NDoubleParam::ResetToDefault()
{
    SetValue(mDefault, false, nullptr, true, false);
}

std::string NDoubleParam::GetDefaultToString() const
{
    // std::to_string of a double is the "%f" form.
    return std::to_string(mDefault);
}

std::string NDoubleParam::ToString() const
{
    return std::to_string(mValue);
}
