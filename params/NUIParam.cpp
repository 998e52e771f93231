/*
 * Stores the UI attributes of a parameter behind one attribute lock. Getters copy a field through
 * Read; setters go through Assign and announce only a real change, after the lock is released. The
 * static setters turn text into the typed value and call the same setters.
 */
#include "params/NUIParam.h"

// Compares and stores under one hold of the lock, so two threads setting the same new value cause
// one announcement. True means the field changed.
template <typename T>
bool NUIParam::Assign(T& field, const T& value)
{
    const auto hold = LockAttributes();
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

template <typename T>
T NUIParam::Read(const T& field) const
{
    const auto hold = LockAttributes();
    return field;
}

std::string NUIParam::GetUILabel() const
{
    return Read(mUILabel);
}

bool NUIParam::IsVisible() const
{
    return Read(mVisible);
}

bool NUIParam::IsEnabled() const
{
    return Read(mEnabled);
}

int NUIParam::GetUnit() const
{
    return Read(mUnit);
}

unsigned int NUIParam::GetPrecision() const
{
    return Read(mPrecision);
}

unsigned int NUIParam::GetFormatOptions() const
{
    return Read(mFormatOptions);
}

int NUIParam::GetAccessLevel() const
{
    return Read(mAccessLevel);
}

void NUIParam::SetUILabel(std::string text)
{
    if (Assign(mUILabel, text)) {
        AnnounceAttributeChange();
    }
}

void NUIParam::SetVisible(bool visible)
{
    if (Assign(mVisible, visible)) {
        AnnounceAttributeChange();
    }
}

void NUIParam::SetEnabled(bool enabled)
{
    if (Assign(mEnabled, enabled)) {
        AnnounceAttributeChange();
    }
}

void NUIParam::SetUnit(int unit)
{
    // Assign deduces a single T from both arguments, so the value is cast to the field's type.
    if (Assign(mUnit, static_cast<int32_t>(unit))) {
        AnnounceAttributeChange();
    }
}

void NUIParam::SetPrecision(unsigned int precision)
{
    if (Assign(mPrecision, static_cast<uint32_t>(precision))) {
        AnnounceAttributeChange();
    }
}

void NUIParam::SetFormatOptions(unsigned int options)
{
    if (Assign(mFormatOptions, static_cast<uint32_t>(options))) {
        AnnounceAttributeChange();
    }
}

std::string NUIParam::GetDisplayUnit() const
{
    switch (GetUnit()) {
    case 1:
        return "mm";
    case 2:
        return "\xC2\xB0";
    case 3:
        return "rad";
    case 5:
        return "dpt";
    case 6:
        return "lbs";
    case 7:
        return "%";
    case 8:
        return "kRPM";
    case 9:
        return "mm/s";
    case 10:
        return "m/min";
    case 11:
        return "s";
    default:
        // Units without a case, such as 0 and 4, show no text.
        return {};
    }
}

void NUIParam::CopyAttributesFrom(const NUIParam& other)
{
    // Read before the own lock is taken, so the two objects' locks are not held together.
    const int accessLevel = other.GetAccessLevel();
    {
        const auto hold = LockAttributes();
        // Stored directly, so unlike the attributes below it announces nothing by itself. Format
        // options are not copied.
        mAccessLevel = accessLevel;
    }
    SetVisible(other.IsVisible());
    SetEnabled(other.IsEnabled());
    SetUnit(other.GetUnit());
    SetPrecision(other.GetPrecision());
    SetUILabel(other.GetUILabel());
}

bool NUIParam::IsFalseWord(const std::string& text)
{
    // Only these exact spellings are false; "no" or an empty text counts as true.
    return text == "FALSE" || text == "false" || text == "False" || text == "0";
}

void NUIParam::StaticSetUILabel(NUIParam* param, std::string text)
{
    param->SetUILabel(std::move(text));
}

void NUIParam::StaticSetVisible(NUIParam* param, std::string text)
{
    param->SetVisible(!IsFalseWord(text));
}

void NUIParam::StaticSetDisabled(NUIParam* param, std::string text)
{
    // The text tells whether to disable, hence no negation: "0" enables, "1" disables.
    param->SetEnabled(IsFalseWord(text));
}

void NUIParam::StaticSetUnit(NUIParam* param, std::string text)
{
    param->SetUnit(NParam::TextToInt(text));
}

void NUIParam::StaticSetFormatOptions(NUIParam* param, std::string text)
{
    // A negative number wraps in the cast: -1 becomes 4294967295 with a 32-bit unsigned int.
    param->SetFormatOptions(static_cast<unsigned int>(NParam::TextToInt(text)));
}
