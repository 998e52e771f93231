/*
 * Converts angles and degrees to radians on the way into the inherited double storage, and back to
 * degrees on the way out.
 */
#include "params/NAngleParam.h"

#include <cstdio>

void NAngleParam::InitAngle(const NAngle& defaultValue, const NAngle& min, const NAngle& max, std::string name)
{
    Init(defaultValue.GetRadians(), min.GetRadians(), max.GetRadians(), std::move(name));
}

void NAngleParam::SetAngle(const NAngle& angle)
{
    SetValue(angle.GetRadians());
}

void NAngleParam::SetDegrees(double degrees, bool force, void* hint, bool notify, bool updateLink)
{
    SetValue(NAngle::FromDegrees(degrees).GetRadians(), force, hint, notify, updateLink);
}

void NAngleParam::SetRadians(double radians, bool force, void* hint, bool notify, bool updateLink)
{
    SetValue(radians, force, hint, notify, updateLink);
}

double NAngleParam::GetDegrees() const
{
    return GetAngle().GetDegrees();
}

// The caller's force, hint and notify are dropped, so SetDegrees runs with its defaults: a change
// is announced and the link updated.
void NAngleParam::SetValueAsString(std::string text, bool, void*, bool)
{
    SetDegrees(TextToDouble(text));
}

void NAngleParam::ResetToDefault()
{
    // The default is in radians like the value: no conversion here.
    SetValue(GetDefaultValue());
}

// Reads the stored value, not the effective one GetDegrees gives; a stored pi/2 comes out as
// "90.000000000000".
std::string NAngleParam::ToString() const
{
    char text[400];
    double radians = 0;
    {
        const auto hold = LockState();
        radians = mValue;
    }
    std::snprintf(text, sizeof text, "%.12f", NAngle(radians).GetDegrees());
    return text;
}
