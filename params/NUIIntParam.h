#pragma once

#include "params/NIntParam.h"
#include "params/NUIParam.h"

// An integer with UI attributes; Init leaves the label empty.
class NUIIntParam : public NUIParam, public NIntParam {
public:
    NUIIntParam() : NIntParam(UI_INT_PARAM, true) {}
    // Value state and access level, then the attributes through their setters; always
    // announces.
    NUIIntParam& operator=(const NUIIntParam& other);

    NParam& GetParamPart() override { return *this; }
    const NParam& GetParamPart() const override { return *this; }
};
