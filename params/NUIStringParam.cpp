#include "params/NUIStringParam.h"

NUIStringParam& NUIStringParam::operator=(const NUIStringParam& other)
{
    // Read field by field as the copy goes on, as the observers of each step may move
    // the other parameter (a linked twin takes the new text at once).
    SetValue(other.GetValue());
    const bool valid = other.IsValid();
    std::string defaultValue = other.GetDefaultValue();
    const int accessLevel = other.GetAccessLevel();
    {
        const auto hold = LockState();
        mValid = valid;
        mDefault = std::move(defaultValue);
        mAccessLevel = accessLevel;
    }
    SetUILabel(other.GetUILabel());
    SetVisible(other.IsVisible());
    SetEnabled(other.IsEnabled());
    SetUnit(other.GetUnit());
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
