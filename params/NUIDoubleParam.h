#pragma once

#include "params/NDoubleParam.h"
#include "params/NUIParam.h"

// A double with UI attributes; Init leaves the label empty.
class NUIDoubleParam : public NUIParam, public NDoubleParam {
public:
    NUIDoubleParam() : NDoubleParam(UI_DOUBLE_PARAM, true) {}
    // Value state and access level, then visible, enabled, unit, precision and label
    // through their setters; always announces. Format options stay.
    NUIDoubleParam& operator=(const NUIDoubleParam& other);

    NParam& GetParamPart() override { return *this; }
    const NParam& GetParamPart() const override { return *this; }
};
