#pragma once

#include "params/NBoolParam.h"
#include "params/NUIParam.h"

// A flag with UI attributes.
class NUIBoolParam : public NUIParam, public NBoolParam {
public:
    NUIBoolParam() : NBoolParam(UI_BOOL_PARAM, true) {}
    // Value, valid flag and access level, then the attributes through their setters;
    // always announces.
    NUIBoolParam& operator=(const NUIBoolParam& other);

    NParam& GetParamPart() override { return *this; }
    const NParam& GetParamPart() const override { return *this; }
};
