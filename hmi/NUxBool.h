#pragma once

#include "hmi/NUxScalar.h"
#include "params/NBoolParam.h"

// A flag parameter as a UxDataBool widget.
class NUxBool : public NUxScalar<NUxBool, NBoolParam, UxDataBool> {
public:
    static constexpr NUxScalarKind KIND{NParam::BOOL_PARAM, NParam::UI_BOOL_PARAM, 0};

    using NUxScalar::NUxScalar;

    // A flag has no invalid state: it shows what it stores.
    static bool Value(const NBoolParam& param) { return param.mValue; }
    static bool Default(const NBoolParam& param) { return param.mDefault; }
};

extern template class NUxScalar<NUxBool, NBoolParam, UxDataBool>;
