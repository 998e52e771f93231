#include "hmi/NUxAngle.h"

namespace {

// The limits are kept in radians; the widget shows degrees.
double Degrees(double radians)
{
    return radians * 360.0 / 6.283185307179586;
}

} // namespace

double NUxAngle::Min(const NAngleParam& param)
{
    return Degrees(param.GetMinValue());
}

double NUxAngle::Max(const NAngleParam& param)
{
    return Degrees(param.GetMaxValue());
}

template class NUxScalar<NUxAngle, NAngleParam, UxDataDouble>;
