#include "params/NUIStringParam.h"

NUIStringParam& NUIStringParam::operator=(const NUIStringParam& other)
{
    SetValue(other.mValue);
    mValid = other.IsValid();
    mDefault = other.mDefault;
    mAccessLevel = other.mAccessLevel;
    SetUILabel(other.mUILabel);
    SetVisible(other.mVisible);
    SetEnabled(other.mEnabled);
    SetUnit(other.mUnit);
    AnnounceChange();
    return *this;
}

NUIStringParam& NUIStringParam::operator=(std::string text)
{
    SetValueAsString(std::move(text), false, nullptr, true);
    return *this;
}

NUIStringParam& NUIStringParam::operator=(const char* text)
{
    SetValue(text);
    return *this;
}
