#pragma once

#include "hmi/NUxScalar.h"
#include "params/NAngleParam.h"

// An angle parameter as a UxDataDouble widget in degrees: value and limits go out in
// degrees, the default in the radians it is stored in. Bound once, by construction.
class NUxAngle : public NUxScalar<NUxAngle, NAngleParam, UxDataDouble> {
public:
    static constexpr NUxScalarKind KIND{NParam::ANGLE_PARAM, NParam::UI_ANGLE_PARAM,
                                        NUxScalarKind::LIMITS | NUxScalarKind::DIGITS | NUxScalarKind::NAMED_LABEL};

    using NUxScalar::NUxScalar;
    NUxAngle() = delete;
    NUxAngle(const NUxAngle&) = default;
    NUxAngle& operator=(const NUxAngle&) = delete;

    static double Value(const NAngleParam& param) { return param.GetDegrees(); }
    static double Min(const NAngleParam& param);
    static double Max(const NAngleParam& param);
};

extern template class NUxScalar<NUxAngle, NAngleParam, UxDataDouble>;
