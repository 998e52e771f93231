/*
 * Binds text parameters, plain or UI; the plain variant gets an empty label.
 */
#pragma once

#include "hmi/NUxScalar.h"
#include "params/NStringParam.h"

// A text parameter as a UxDataString widget.
class NUxString : public NUxScalar<NUxString, NStringParam, UxDataString> {
public:
    static constexpr NUxScalarKind KIND{NParam::STRING_PARAM, NParam::UI_STRING_PARAM,
                                        NUxScalarKind::EMPTY_PLAIN_LABEL};

    using NUxScalar::NUxScalar;
};

// Includers use the code instantiated in NUxString.cpp.
extern template class NUxScalar<NUxString, NStringParam, UxDataString>;
