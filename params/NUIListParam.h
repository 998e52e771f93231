#pragma once

#include "params/NListParam.h"
#include "params/NUIParam.h"

// A list with UI attributes.
class NUIListParam : public NUIParam, public NListParam {
public:
    NUIListParam() : NListParam(UI_LIST_PARAM) {}
    // The list assignment, the visible flag copied directly, then one announcement.
    NUIListParam& operator=(const NUIListParam& other);

    NParam& GetParamPart() override { return *this; }
    const NParam& GetParamPart() const override { return *this; }
};
