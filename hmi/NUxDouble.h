/*
 * Defines the double wrapper by giving the shared NUxScalar template its parameter and record
 * types.
 */
#pragma once

#include "hmi/NUxScalar.h"
#include "params/NDoubleParam.h"

// A double parameter as a UxDataDouble widget. Bound once, by construction.
class NUxDouble : public NUxScalar<NUxDouble, NDoubleParam, UxDataDouble> {
public:
    static constexpr NUxScalarKind KIND{NParam::DOUBLE_PARAM, NParam::UI_DOUBLE_PARAM,
                                        NUxScalarKind::LIMITS | NUxScalarKind::DEFAULT_POS_ENTRY |
                                            NUxScalarKind::DIGITS | NUxScalarKind::NAMED_LABEL};

    using NUxScalar::NUxScalar;
    NUxDouble() = delete;
    // Copying stays possible because NUxGenerator hands out copies by value.
    NUxDouble(const NUxDouble&) = default;
    NUxDouble& operator=(const NUxDouble&) = delete;

    using NUxScalar::SetShownValue;
};

// Keeps including files from instantiating the template themselves; NUxDouble.cpp supplies it.
extern template class NUxScalar<NUxDouble, NDoubleParam, UxDataDouble>;
