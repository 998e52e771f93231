/*
 * Binds integer parameters, plain or UI, to a widget that also shows limits.
 */
#pragma once

#include "hmi/NUxScalar.h"
#include "params/NIntParam.h"

// An integer parameter as a UxDataInt widget.
class NUxInteger : public NUxScalar<NUxInteger, NIntParam, UxDataInt> {
public:
    static constexpr NUxScalarKind KIND{NParam::INT_PARAM, NParam::UI_INT_PARAM,
                                        NUxScalarKind::LIMITS | NUxScalarKind::DEFAULT_POS_ENTRY};

    using NUxScalar::NUxScalar;
    using NUxScalar::SetShownValue;
};

// Includers link against the instantiation in NUxInteger.cpp instead of making their own.
extern template class NUxScalar<NUxInteger, NIntParam, UxDataInt>;
